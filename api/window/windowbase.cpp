// The window base's forwards to its object pane, and the bound on shown texts.
#include "api/window/objectwindow.h"

#include "core/convert/text.h"

// Returns the text unchanged up to and including kMaxShownText; a longer one is shortened and
// marked with three dots.
string boundShownText(string const& text)
{
    if (text.size() <= kMaxShownText)
        return text;
    // Three places are kept back for the dots, so the result stays within the limit. The cut goes
    // through utf8Prefix because a plain byte cut could split a multi-byte character.
    return utf8Prefix(text, kMaxShownText - 3) + "...";
}

void IObjectWindow::addTextStatusField(void const* value)
{
    // The pointer carries no type, so the convertor passed along decides how the value is read:
    // the caller must give the address of a text, not of another kind of value.
    addStatusField(value, textConvertor(0, UINT32_MAX, false), false, 0);
}

ObjectWindowBase::~ObjectWindowBase() {}

void* ObjectWindowBase::cast(unsigned id)
{
    // A request for the object pane is also answered with the window itself, so the caller's calls
    // pass through the forwards below and not directly to the pane.
    if (id == iid::ObjectWindow || id == iid::ObjectPane)
        return static_cast<IObjectWindow*>(this);
    // Null is tolerated here, so an object without a pane still answers the two ids above and
    // gives null for the rest.
    return pane ? pane->cast(id) : nullptr;
}

// From here on the forwards use pane without a test, so it must be set before the first of them is
// called.
void ObjectWindowBase::setInsets(Insets const& insets) { pane->setInsets(insets); }
void ObjectWindowBase::addView(char const* name, IView* view, string const& text)
{
    pane->addView(name, view, text);
}
void ObjectWindowBase::addConditionalView(IView* view, IFieldCondition* condition, string const& text)
{
    pane->addConditionalView(view, condition, text);
}
void ObjectWindowBase::registerView(char const* name, IView* view) { pane->registerView(name, view); }
void ObjectWindowBase::addWindow(IWindow* window) { pane->addWindow(window); }
void ObjectWindowBase::addPersistent(IPersistent* state, IBase* owner) { pane->addPersistent(state, owner); }
void ObjectWindowBase::setToolbar(IWindow* toolbar) { pane->setToolbar(toolbar); }
IView* ObjectWindowBase::findView(IObject* object, char const* name) { return pane->findView(object, name); }
IFieldCondition* ObjectWindowBase::newCondition(bool hideMode) { return pane->newCondition(hideMode); }
void ObjectWindowBase::setObject(IObject* object) { pane->setObject(object); }
void ObjectWindowBase::addSubObject(IObject* object, uint32_t const* path, uint32_t getCommand)
{
    pane->addSubObject(object, path, getCommand);
}
// No modified flag or copy of the object's values is kept at this level; this and the next calls
// ask the pane each time, so the two cannot disagree.
bool ObjectWindowBase::isModified() { return pane->isModified(); }
void ObjectWindowBase::load() { pane->load(); }
void ObjectWindowBase::update() { pane->update(); }
bool ObjectWindowBase::validateAndStore(bool showErrors) { return pane->validateAndStore(showErrors); }
bool ObjectWindowBase::waitForChecks(EventListener* done) { return pane->waitForChecks(done); }
void ObjectWindowBase::cancelChecks() { pane->cancelChecks(); }
void ObjectWindowBase::addTab(string const& title, IWindow* page) { pane->addTab(title, page); }
int ObjectWindowBase::beginSection(string const& title, int order)
{
    return pane->beginSection(title, order);
}
void ObjectWindowBase::useTab(int index) { pane->useTab(index); }
void ObjectWindowBase::selectTab(int index) { pane->selectTab(index); }
void ObjectWindowBase::nextCell() { pane->nextCell(); }
// The editors, grids and groups returned by this and the following methods come from the pane as
// they are; nothing here keeps a pointer to them.
IVariantEditor* ObjectWindowBase::addSwitchByView(IView* selector) { return pane->addSwitchByView(selector); }
IVariantEditor* ObjectWindowBase::addSwitchByMember(IObject* other, member const& key)
{
    return pane->addSwitchByMember(other, key);
}
IVariantEditor* ObjectWindowBase::addSwitchTabByView(string const& title, IView* selector)
{
    return pane->addSwitchTabByView(title, selector);
}
IVariantEditor* ObjectWindowBase::addSwitchTabByMember(string const& title, IObject* other, member const& key)
{
    return pane->addSwitchTabByMember(title, other, key);
}
IObjectGrid* ObjectWindowBase::addGrid(string const& title, unsigned columns)
{
    return pane->addGrid(title, columns);
}
// The state pointer is neither read nor stored here, only handed on, so what may be passed is
// settled by the pane.
IFieldGroup* ObjectWindowBase::addGroup(string const& title, bool* statePointer)
{
    return pane->addGroup(title, statePointer);
}
void ObjectWindowBase::setDelegate(IVariantEditor* editor) { pane->setDelegate(editor); }
IWindow* ObjectWindowBase::beginTab(string const& title, int order) { return pane->beginTab(title, order); }
void ObjectWindowBase::continueTab(string const& title) { pane->continueTab(title); }
FieldPane* ObjectWindowBase::getFieldPane() { return pane->getFieldPane(); }
