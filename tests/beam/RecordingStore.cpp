/*
 * Plays the contact store for the beamer through hand-built method tables. The constructor
 * registers a class factory that hands out the application object, and from there each object's
 * methods hand out the next through HandOut: folders, items, contact. The methods log themselves
 * in the store's call list before they do or refuse anything, so failed calls are seen too. Save,
 * queue, send and delete work on plain lists in the store, which the tests inspect afterwards. The
 * store must outlive every use of its objects, because they live in it and point back to it.
 */
#include "tests/beam/RecordingStore.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "platform/base/Utf.h"
#include "platform/pim/ContactInterfaces.h"

namespace beamtest {

namespace {

// The pointer the program holds is the address of a FakeObject, whose first member is the table
// pointer, just where a COM caller looks for it.
FakeObject* Self(void* object) {
    return static_cast<FakeObject*>(object);
}

// The beam is not expected to ask for another interface; if it does, the record shows the call at
// position 0.
HRESULT QueryInterfaceAt0(void* self, REFIID, void** ppv) {
    Self(self)->store->Record(Self(self), 0, "");
    if (ppv != nullptr) {
        *ppv = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG AddRefAt1(void* self) {
    Self(self)->store->Record(Self(self), 1, "");
    ++Self(self)->addRefs;
    return static_cast<ULONG>(++Self(self)->references);
}

// Only counts and never frees. The object stays in the store's deque, so a test can read its
// counters after the last release, and an extra release shows as -1 instead of touching freed
// memory.
ULONG ReleaseAt2(void* self) {
    Self(self)->store->Record(Self(self), 2, "");
    ++Self(self)->releases;
    return static_cast<ULONG>(--Self(self)->references);
}

// Fills the slots that have no fake method. N is a template parameter because a function called
// through the table cannot otherwise know which slot it was reached by.
template <std::size_t N>
HRESULT Unexpected(void* self) {
    Self(self)->store->Record(Self(self), N, "(a place the program should not call)");
    return E_NOTIMPL;
}

HRESULT LogonAt7(void* self, void* hWnd) {
    Self(self)->store->Record(Self(self), 7, hWnd == nullptr ? "no owner" : "an owner window");
    return Self(self)->store->Fails(Failure::IgnoredResults) ? E_FAIL : S_OK;
}

// Declared ahead because the methods below hand out objects whose tables are built from functions
// defined further down.
MethodTable MakeTable(const std::type_info& type);
const MethodTable& FolderTable();
const MethodTable& ItemsTable();
const MethodTable& ContactTable();

// Folder 10 is handed out as "contacts" and 102 as "infrared". Both use the same table, so only
// the name tells them apart in the record. Other numbers get a null pointer and E_INVALIDARG.
HRESULT GetDefaultFolderAt10(void* self, int olFolder, void** ppv) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 10, std::to_string(olFolder));
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (olFolder == 10) {
        return store.HandOut(Failure::NoContactsFolder, "contacts", FolderTable(), ppv);
    }
    if (olFolder == 102) {
        return store.HandOut(Failure::NoInfraredFolder, "infrared", FolderTable(), ppv);
    }
    *ppv = nullptr;
    return E_INVALIDARG;
}

HRESULT GetItemsAt7(void* self, void** ppv) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 7, "");
    return ppv == nullptr ? E_POINTER : store.HandOut(Failure::NoItems, "items", ItemsTable(), ppv);
}

HRESULT AddItemToInfraredFolderAt10(void* self, int olItem, void* item) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 10,
                 std::to_string(olItem) + ", " + (item == nullptr ? "null" : Self(item)->name));
    if (store.Fails(Failure::IgnoredResults)) {
        return E_FAIL;
    }
    if (item != nullptr) {
        store.queued.push_back(Self(item));
    }
    return S_OK;
}

HRESULT SendToInfraredAt11(void* self) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 11, "");
    if (store.Fails(Failure::IgnoredResults)) {
        return E_FAIL;
    }
    // Copies the texts as they are at this moment, so the later Delete and release do not alter
    // what counts as sent.
    for (FakeObject* item : store.queued) {
        store.sent.push_back(item->properties);
    }
    // Without this a second beam would send the first one's contact again.
    store.queued.clear();
    return S_OK;
}

HRESULT AddAt7(void* self, void** ppv) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 7, "");
    return ppv == nullptr ? E_POINTER : store.HandOut(Failure::NoContact, "contact", ContactTable(), ppv);
}

// Stores the text under its slot number, which is how the tests look it up. A null pointer is
// recorded as "(null)" but stored as an empty text, so only the record tells the two apart.
template <std::size_t N>
HRESULT PutAt(void* self, const char16_t* text) {
    Self(self)->store->Record(Self(self), N, text == nullptr ? "(null)" : vnr::Utf16ToUtf8(text));
    if (Self(self)->store->Fails(Failure::IgnoredResults)) {
        return E_FAIL;
    }
    Self(self)->properties[N] = text == nullptr ? u"" : text;
    return S_OK;
}

HRESULT SaveAt107(void* self) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 107, "");
    if (store.Fails(Failure::IgnoredResults)) {
        return E_FAIL;
    }
    // Saving the same contact twice leaves one entry, as contacts are known by name here.
    if (std::find(store.folder.begin(), store.folder.end(), Self(self)->name) == store.folder.end()) {
        store.folder.push_back(Self(self)->name);
    }
    return S_OK;
}

HRESULT DeleteAt108(void* self) {
    RecordingStore& store = *Self(self)->store;
    store.Record(Self(self), 108, "");
    if (store.Fails(Failure::IgnoredResults)) {
        return E_FAIL;
    }
    // Also leaves the queue, so a contact deleted before the send would be missing from what was
    // sent.
    std::erase(store.folder, Self(self)->name);
    std::erase(store.queued, Self(self));
    return S_OK;
}

template <class Function>
Slot AsSlot(Function function) {
    return reinterpret_cast<Slot>(function);
}

// Expands to one Unexpected<N> for each of the 109 slots, so no slot is null and a stray call is
// recorded instead of crashing.
template <std::size_t... N>
MethodTable UnexpectedEverywhere(const std::type_info& type, std::index_sequence<N...>) {
    return {0, &type, {AsSlot(&Unexpected<N>)...}};
}

// Starts with every slot unexpected and then sets the three IUnknown methods; each table function
// below overrides only the positions its interface may use.
MethodTable MakeTable(const std::type_info& type) {
    MethodTable table = UnexpectedEverywhere(type, std::make_index_sequence<kSlots>{});
    table.slots[0] = AsSlot(&QueryInterfaceAt0);
    table.slots[1] = AsSlot(&AddRefAt1);
    table.slots[2] = AsSlot(&ReleaseAt2);
    return table;
}

// Built once, on first use, and kept for the whole run, since the objects point into its slots.
const MethodTable& ApplicationTable() {
    static const MethodTable table = [] {
        MethodTable t = MakeTable(typeid(IPOutlookApp));
        t.slots[7] = AsSlot(&LogonAt7);
        t.slots[10] = AsSlot(&GetDefaultFolderAt10);
        return t;
    }();
    return table;
}

const MethodTable& FolderTable() {
    static const MethodTable table = [] {
        MethodTable t = MakeTable(typeid(IFolder));
        t.slots[7] = AsSlot(&GetItemsAt7);
        t.slots[10] = AsSlot(&AddItemToInfraredFolderAt10);
        t.slots[11] = AsSlot(&SendToInfraredAt11);
        return t;
    }();
    return table;
}

const MethodTable& ItemsTable() {
    static const MethodTable table = [] {
        MethodTable t = MakeTable(typeid(IPOutlookItemCollection));
        t.slots[7] = AsSlot(&AddAt7);
        return t;
    }();
    return table;
}

template <std::size_t... N>
void PutSetters(MethodTable& table, std::index_sequence<N...>) {
    ((table.slots[N] = AsSlot(&PutAt<N>)), ...);
}

// Only the 21 setters the beam uses get a PutAt. Position 64, between two of them, stays
// unexpected and would show a setter declared one place off.
const MethodTable& ContactTable() {
    static const MethodTable table = [] {
        MethodTable t = MakeTable(typeid(IContact));
        PutSetters(t, std::index_sequence<59, 60, 61, 62, 63, 65, 66, 67, 79, 81, 82, 83, 84, 85, 96, 97, 98,
                                          99, 100, 102, 103>{});
        t.slots[107] = AsSlot(&SaveAt107);
        t.slots[108] = AsSlot(&DeleteAt108);
        return t;
    }();
    return table;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.object << "@" << call.position << "(" << call.argument << ")";
}

RecordingStore::RecordingStore(Failure failure, FailureForm form) : m_failure(failure), m_form(form) {
    if (failure == Failure::NoClass && form == FailureForm::Error) {
        // An empty factory stands for a class that is not there. Nothing can record a call, so the
        // tests expect none.
        m_previous = vnr::com::RegisterClassFactory(CLSID_Application, {});
        return;
    }
    if (failure == Failure::NoClass) {
        // A class that claims success and hands back nothing.
        m_previous = vnr::com::RegisterClassFactory(CLSID_Application, [this](REFIID, void** ppv) {
            calls.push_back({"COM", 0, "create, no object"});
            *ppv = nullptr;
            return S_OK;
        });
        return;
    }
    // The factory captures this, so it must leave the class table before the store is gone; the
    // destructor sees to that.
    m_previous = vnr::com::RegisterClassFactory(CLSID_Application, [this](REFIID riid, void** ppv) {
        const bool app = IsEqualIID(riid, IID_IPOutlookApp);
        calls.push_back({"COM", 0, app ? "create IPOutlookApp" : "create another interface"});
        if (!app) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return HandOut(Failure::None, "app", ApplicationTable(), ppv);
    });
}

RecordingStore::~RecordingStore() {
    vnr::com::RegisterClassFactory(CLSID_Application, std::move(m_previous));
}

void RecordingStore::Record(const FakeObject* object, std::size_t position, std::string argument) {
    calls.push_back({object->name, position, std::move(argument)});
}

HRESULT RecordingStore::HandOut(Failure step, const char* name, const MethodTable& table, void** ppv) {
    // The application object is handed out with Failure::None as its step. Without the first
    // condition, a store that is meant to fail nowhere would match it and refuse that object.
    if (step != Failure::None && m_failure == step) {
        *ppv = nullptr;
        return m_form == FailureForm::Error ? E_FAIL : S_OK;
    }
    // Starts with one reference, which belongs to the caller. A deque keeps its elements in place
    // when it grows at the end, so pointers handed out earlier stay valid; a vector would move
    // them.
    objects.push_back(FakeObject{table.slots, this, name, 1, 0, 0, {}});
    *ppv = &objects.back();
    return S_OK;
}

}  // namespace beamtest
