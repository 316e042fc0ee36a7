// The screen of a program without windows (gen/type/screen.h): the natively
// built tests, fuzzers and benchmarks bind it at their start where the
// Windows program binds its own. Slots make no form field, column or
// button, a form field always stores, types open no window and have no
// icon, and a row flag is plain: its letter, name, colour and band, drawn
// as nothing.
#pragma once

class IDescribedScreen;

IDescribedScreen* plainScreen();

// The start of a program without windows as far as reading a description
// needs it: the slot kinds (installSlotKinds) and the plain screen bound.
void startWithoutWindows();
