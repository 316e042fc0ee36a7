// Natively the flag kinds make no views, columns or toolbar buttons, and a
// row flag is a plain record of its letter, name, colour and band.
#ifndef _WIN32

#include "gen/slots/flags.h"
#include "qaw/window/flags.h"

namespace {

class PlainFlag : public IFlag {
public:
    PlainFlag(char letter, char const* name, Color color, int band)
        : letter(letter), name(name ? name : ""), color(color), band(band)
    {
    }
    int draw(IDC*, Point const&) override { return 0; }
    string getText() override { return name; }
    Color getColor() override { return color; }
    char getChar() override { return letter; }
    string getDescription() override { return name; }
    int getNumber() override { return band; }

private:
    char letter;
    string name;
    Color color;
    int band;
};

}  // namespace

IFlag* rowFlag(char letter, char const* name, Color color, int band)
{
    return new PlainFlag(letter, name, color, band);
}

IView* SBool::createView(Skin*, void*, bool) { return nullptr; }
IView* STristate::createView(Skin*, void*, bool) { return nullptr; }
void SToggle::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void AStateSlot::addColumn(Skin*, ITablePane*) {}
IView* SActive::createView(Skin*, void*, bool) { return nullptr; }
void SFlag::addColumn(Skin*, ITablePane*) {}
void SNumFlag::addColumn(Skin*, ITablePane*) {}

#endif
