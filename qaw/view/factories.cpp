/*
 * Turns a call for one kind of field into a call to a more general view factory, passing the
 * caller's name, value pointer and convertor straight through. The one view defined here has no
 * window and exists to publish a value. Neither part checks a value pointer for null.
 */
#include "qaw/view/factories.h"

IView* privateSecretView(string const& name, string* value, IConvertor* convertor)
{
    return passwordView(name, value, convertor);
}

IView* optionalWindowView(string const& name, void* value, IConvertor* convertor, unsigned width)
{
    return optionalDisplayView(name, value, convertor, width);
}

IView* objectChoiceView(string const& name, unsigned* id, IEnum* objects)
{
    return enumView(name, id, objects, true, false);
}

IView* scriptView(string const& name, string* value, bool readOnly)
{
    return readOnly ? multilineDisplayView(name, value) : multilineTextView(name, value);
}

IView* barView(string const& name, void* value, IConvertor* convertor, bool optional, unsigned width,
    int minimum, int maximum, vector<int> const& levels, vector<string> const& levelNames,
    vector<Color> const& colors)
{
    ValueTextParams params;
    // The lower end of the range travels as the offset: a bar from 10 to 50 passes offset 10 and
    // maximum 50.
    params.offset = minimum;
    params.maximum = maximum;
    params.thresholds = levels;
    params.levelNames = levelNames;
    params.colors = colors;
    return valueTextView(name, value, convertor, optional, width, params);
}

namespace {

class ValueHolderView : public ViewBase {
public:
    explicit ValueHolderView(void* value) : ViewBase(string()), value(value) {}
    // Hands out the caller's own pointer, so a listener reads the value in place.
    void* getValue() override { return value; }
    IWindow* createLabel() override { return nullptr; }
    IWindow* createWindow(IWindow*) override { return nullptr; }
    void load() override { publish(); }
    void store() override {}
    bool isVisible() override { return false; }
    bool isEnabled() override { return true; }
    bool isValid() override { return true; }

private:
    // Not owned: nothing here frees it, so it has to outlive the view.
    void* value;
};

}  // namespace

IView* valueHolderView(void* value) { return new ValueHolderView(value); }
