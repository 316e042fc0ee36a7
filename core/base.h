// Counted objects, the counted pointer and the interface numbers for cast().
#pragma once

// Interface numbers answered by cast(). Shared by the whole program: a class
// compares the id it is asked for with the numbers it implements and returns
// the matching part of itself (or of an object it holds), else defers to its
// base class. Keep this the only place the numbers are written down.
namespace iid {
constexpr unsigned Window = 1;      // IWindow
constexpr unsigned Tooltip = 2;     // tooltip window
constexpr unsigned Toolbar = 3;     // toolbar; panes answer with the one they hold
constexpr unsigned TextEdit = 5;    // one-line text edit
constexpr unsigned Static = 6;      // IStatic: labels and static text boxes
constexpr unsigned StatusBar = 7;   // IStatusBar
constexpr unsigned CheckRadio = 8;  // check box or radio button
constexpr unsigned ComboBox = 9;
constexpr unsigned Table = 10;
constexpr unsigned TabbedPane = 11;
constexpr unsigned TableReadout = 12;  // TableReadoutHost (qaw/table/readout.h)
constexpr unsigned FlowPane = 100;
constexpr unsigned GridPane = 101;
constexpr unsigned SurroundedPane = 102;
constexpr unsigned FieldPane = 103;
constexpr unsigned MdiPane = 104;
constexpr unsigned DeckPane = 105;
constexpr unsigned MdiArea = 106;
constexpr unsigned FramedPane = 107;  // IFramedPane
constexpr unsigned Persistent = 108;  // IPersistent of a pane or view
// The same number, not another interface: the object pane that hosts an
// embedded form answers it with its IPersistent.
constexpr unsigned EmbeddedPart = Persistent;
constexpr unsigned FieldTable = 109;  // IFieldTable
constexpr unsigned Object = 110;      // IObject
constexpr unsigned GridRow = 111;     // IGridRow
constexpr unsigned Enum = 200;        // IEnum
constexpr unsigned ChangeSource = 201;
constexpr unsigned DefaultAction = 202;  // control pressed by the Enter key
constexpr unsigned KeyboardNavigation = 203;
constexpr unsigned TableData = 205;  // rows a table shows
constexpr unsigned ValueViewPart = 208;
constexpr unsigned Convertor = 210;  // IConvertor
constexpr unsigned FlagQuery = 211;
constexpr unsigned HardFilterTest = 212;  // IHardFilterTest: a filter test the device applies
constexpr unsigned ThirdWidgetPart = 213;
constexpr unsigned Looper = 1002;  // ILooper, the message router
constexpr unsigned ObjectHolder = 1004;
constexpr unsigned ObjectMap = 1005;
constexpr unsigned ObjectWindow = 1006;
constexpr unsigned ObjectPane = 1007;
constexpr unsigned SetupManager = 1008;  // ISetupManager
constexpr unsigned TablePane = 1009;
constexpr unsigned TableWindow = 1010;
constexpr unsigned ObjectQuery = 1011;   // IObjectQuery
constexpr unsigned ObjectAction = 1012;  // IObjectAction
constexpr unsigned RunnableEntry = 1013;
constexpr unsigned WindowProducer = 1020;  // IWindowProducer (core/producer.h)
constexpr unsigned Service = 1021;         // a described service (gen/service/service.h)
}  // namespace iid

// The counted root of every long-lived object. Interfaces inherit it as a
// virtual base, so an object implementing several of them has one count.
// A new object has count 0; the first Reference<T> adopts it, and the release
// that brings the count to 0 or below deletes it through the virtual
// destructor. Counts are plain integers: one thread only.
class IBase {
public:
    IBase() : count(0) {}
    // A copy is a new object: it starts unowned whatever the source's count.
    IBase(IBase const&) : count(0) {}
    IBase& operator=(IBase const&) { return *this; }
    virtual ~IBase() {}

    // The interface numbered id (see iid::), as a plain pointer to that part
    // of the object, or null. No reference is added. The caller converts the
    // result to the interface it asked for, e.g. queryInterface<IWindow>().
    virtual void* cast(unsigned /*id*/) { return nullptr; }

    void addRef() { ++count; }
    void release();
    int getCount() const { return count; }

private:
    int count;
};

// cast() through the interface type: static_cast<I*>(o->cast(id)), null-safe.
template <class I> inline I* queryInterface(IBase* object, unsigned id)
{
    return object ? static_cast<I*>(object->cast(id)) : nullptr;
}

// Intrusive counted pointer. Holding a non-null pointer owns one unit of the
// object's count. Assignment counts the new object before releasing the old
// one, so self-assignment never deletes.
template <class T> class Reference {
public:
    Reference() : ptr(nullptr) {}
    Reference(decltype(nullptr)) : ptr(nullptr) {}
    Reference(T* p) : ptr(p)
    {
        if (p)
            base(p)->addRef();
    }
    Reference(Reference const& other) : ptr(other.ptr)
    {
        if (ptr)
            base(ptr)->addRef();
    }
    Reference(Reference&& other) : ptr(other.ptr) { other.ptr = nullptr; }
    template <class U> Reference(Reference<U> const& other) : ptr(other.get())
    {
        if (ptr)
            base(ptr)->addRef();
    }
    ~Reference()
    {
        if (ptr)
            base(ptr)->release();
    }

    Reference& operator=(T* p)
    {
        if (p)
            base(p)->addRef();
        T* old = ptr;
        ptr = p;
        if (old)
            base(old)->release();
        return *this;
    }
    Reference& operator=(Reference const& other) { return *this = other.ptr; }
    Reference& operator=(Reference&& other)
    {
        if (this != &other) {
            T* old = ptr;
            ptr = other.ptr;
            other.ptr = nullptr;
            if (old)
                base(old)->release();
        }
        return *this;
    }
    template <class U> Reference& operator=(Reference<U> const& other) { return *this = other.get(); }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    operator T*() const { return ptr; }

    // Gives up ownership without releasing: the caller now owns the unit.
    T* detach()
    {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }

    void swap(Reference& other)
    {
        T* p = ptr;
        ptr = other.ptr;
        other.ptr = p;
    }

private:
    static IBase* base(T* p) { return p; }
    T* ptr;
};

// "Hold a reference to myself for this call": a handler run inside the call
// may drop the last outside reference, and the object must outlive the call.
//     Reference<Link> self = keepAlive(this);
// An object nobody counts yet (count 0: still being built, or not owned by
// references) is not held, or the release at the end would delete it.
template <class T> inline Reference<T> keepAlive(T* object)
{
    return Reference<T>(object && object->getCount() > 0 ? object : nullptr);
}
