// The object link view: the name of a referenced object as a link that opens
// the object's window. It never blocks a commit.
#pragma once

#include "core/string.h"

class IEnum;
class IObject;
class IView;

// objects: in use an object map (the id's name comes from it, and the link
// finds the object there).
IView* objectLinkView(string const& name, unsigned* id, IEnum* objects);

// How a link opens an object's window: a hook (core/hook.h) the program
// binds to openLinkedObject, through the window manager; a test binds one
// that records the request instead. Answers the opener before.
typedef void (*ObjectLinkOpener)(IObject* object);
void openLinkedObject(IObject* object);
ObjectLinkOpener setObjectLinkOpener(ObjectLinkOpener open);
