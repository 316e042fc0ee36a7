// Setup managers: a setup wizard's dialogue with the device. The program
// sends the form with the device's state record and the current step id
// (command 0xfe0008); the device answers with the next step's id, title and
// the form's new contents, until it reports STD_FINISHED. Steps already
// taken are remembered so that the user can go back and forward again
// without asking the device.
#pragma once

#include "api/object/object.h"

namespace zq {
class message;
}

// Given to the progress listener: flag true with the final text when the
// setup has finished; false with an error text, or empty while stepping.
class ProgressEvent : public IEvent {
public:
    ProgressEvent(bool flag, string const& text) : flag(flag), text(text) {}
    bool getFlag() const { return flag; }
    string const& getText() const { return text; }

private:
    bool flag;
    string text;
};

// iid::SetupManager.
class ISetupManager : public IObjectOwner {
public:
    using IObjectOwner::addObserver;
    using IObjectOwner::removeObserver;
    // Told when the form changes.
    virtual void addObserver(EventListener* listener) = 0;
    virtual void removeObserver(EventListener* listener) = 0;
    virtual IObject* getForm() = 0;
    virtual unsigned getStepId() = 0;
    virtual string getStepTitle() = 0;
    virtual bool isFirstStep() = 0;
    virtual void reset() = 0;
    // With reuse, moves on to a step already taken when there is one;
    // otherwise sends the current step to the device.
    virtual void next(bool reuse) = 0;
    virtual void back() = 0;
    virtual void setProgressListener(EventListener* listener) = 0;
    // Only when listener is the current one.
    virtual void clearProgressListener(EventListener* listener) = 0;
};

constexpr unsigned CMD_SETUP_STEP = 0xFE0008;
// The reply's error code for a failed step that is only reported.
constexpr unsigned kStepErrorCode = 0xFE0008;

// The form is made by calling create with an empty message.
ISetupManager* createSetupManager(void* (*create)(zq::message const&), unsigned const* path);
ISetupManager* createSetupManagerFor(IObject* form, unsigned const* path);
