// A recording stand-in of the contact store, put in the class table in place
// of the real one.
//
// Its objects are built here from a table of function pointers indexed by
// position, apart from the interface declarations the program is compiled
// against: a method that the program declares at the wrong place calls the
// wrong entry, and the record shows it.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/pim/Com.h"

namespace beamtest {

using Slot = void (*)();
// QueryInterface 0 up to Delete 108 of the contact.
constexpr std::size_t kSlots = 109;

// The prefix before the method table (offset to the whole object, type
// information) is what the sanitizers' type checks read; the positions the
// program calls start at slots[0].
struct MethodTable {
    std::ptrdiff_t offsetToTop;
    const std::type_info* typeInfo;
    Slot slots[kSlots];
};

struct Call {
    std::string object;  // "COM", "app", "contacts", "infrared", "items", "contact"
    std::size_t position;
    std::string argument;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

// Where the stand-in fails. IgnoredResults: every call whose result the beam
// ignores (Logon, the setters, Save, AddItemToInfraredFolder, SendToInfrared,
// Delete) answers E_FAIL and has no effect.
enum class Failure { None, NoClass, NoContactsFolder, NoItems, NoContact, NoInfraredFolder, IgnoredResults };
// How a step fails: with an error, or with success and no pointer.
enum class FailureForm { Error, NoPointer };

class RecordingStore;

struct FakeObject {
    const Slot* table;  // first: the object's method table pointer
    RecordingStore* store;
    std::string name;
    long references = 1;
    int addRefs = 0;
    int releases = 0;
    std::map<std::size_t, std::u16string> properties;  // a contact's texts by setter position
};

class RecordingStore {
public:
    RecordingStore(Failure failure, FailureForm form);
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;
    // Puts the class that was there before back into the class table.
    ~RecordingStore();

    // What happened
    std::vector<Call> calls;
    // The contacts folder: names of the contacts it holds.
    std::vector<std::string> folder = {"existing contact"};
    // The contacts queued in the infrared folder, and each contact's texts
    // at the time it was sent.
    std::vector<FakeObject*> queued;
    std::vector<std::map<std::size_t, std::u16string>> sent;
    // Every object the stand-in handed out.
    std::deque<FakeObject> objects;

    // For the fake methods
    void Record(const FakeObject* object, std::size_t position, std::string argument);
    bool Fails(Failure step) const { return m_failure == step; }
    // *ppv for a step: a new object, or what the failure gives (null).
    HRESULT HandOut(Failure step, const char* name, const MethodTable& table, void** ppv);

private:
    Failure m_failure;
    FailureForm m_form;
    vnr::com::ClassFactory m_previous;
};

}  // namespace beamtest
