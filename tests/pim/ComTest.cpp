/*
 * Checks the COM entry points that the contact store is created through: initialisation counted
 * for each thread, the argument checks of CoCreateInstance, and the table of class factories
 * behind it. The tests run their checks on a fresh thread, because initialisation belongs to a
 * thread and would otherwise leak from one test into the next. Creation needs an initialised
 * thread first. The last test swaps the store's factory for one of its own and has to put the
 * original back.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/pim/Com.h"
#include "platform/pim/ContactInterfaces.h"

namespace {

// Runs a check on a thread of its own, whose COM state starts uninitialised.
template <class Check>
void OnFreshThread(Check check) {
    // Joining before returning lets the checks capture the caller's locals by reference: the
    // thread is over before they go out of scope.
    std::thread thread(check);
    thread.join();
}

TEST(Com, ASecondInitialisationOnTheSameThreadIsAlreadyDone) {
    OnFreshThread([] {
        struct Call {
            LPVOID reserved;
            DWORD model;
            HRESULT expected;
        };
        int reserved = 0;
        // Only the calls that answer S_OK or S_FALSE count. The reserved pointer and the change of
        // model are refused without adding to the count, so after the five calls three
        // initialisations are open.
        const Call calls[] = {
            {&reserved, COINIT_MULTITHREADED, E_INVALIDARG},
            {nullptr, COINIT_MULTITHREADED, S_OK},
            {nullptr, COINIT_MULTITHREADED, S_FALSE},
            {nullptr, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},
            {nullptr, COINIT_MULTITHREADED, S_FALSE},
        };
        for (const Call& call : calls) {
            EXPECT_EQ(CoInitializeEx(call.reserved, call.model), call.expected);
        }
        // The outer thread has three initialisations open at this point, yet the new thread gets
        // S_OK and not S_FALSE.
        OnFreshThread(
            [] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "each thread its own"; });
        // Two of three are closed, which leaves one, so the next call answers S_FALSE and makes it
        // two. The pair after that brings the count to zero, and only then is the other threading
        // model accepted.
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE)
            << "one initialisation is still open";
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "all balanced: a new start";
    });
}

TEST(Com, NothingIsCreatedBeforeInitialisation) {
    OnFreshThread([] {
        // The pointer starts as a value that is not null, so the check below proves that a failed
        // call clears it.
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(
            CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &object),
            CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    });
}

TEST(Com, CreationChecksEveryArgument) {
    struct Case {
        const char* behaviour;
        CLSID clsid;
        bool outer;
        DWORD context;
        IID iid;
        HRESULT expected;
    };
    // {4B4F7006-D264-489A-8321-46F3346B9DEE}: a class nobody registered.
    constexpr CLSID kUnknown = {0x4B4F7006, 0xD264, 0x489A, {0x83, 0x21, 0x46, 0xF3, 0x34, 0x6B, 0x9D, 0xEE}};
    // Each refused row spoils one argument of the first row, so the expected code can be traced to
    // that argument. The row with both contexts shows that extra flags do no harm as long as the
    // in-process server is among them.
    const Case cases[] = {
        {"the store's application object", CLSID_Application, false, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
         S_OK},
        {"asked as IUnknown", CLSID_Application, false, CLSCTX_INPROC_SERVER, IID_IUnknown, S_OK},
        {"asked as IDispatch", CLSID_Application, false, CLSCTX_INPROC_SERVER, IID_IDispatch, S_OK},
        {"any context with the in-process server", CLSID_Application, false,
         CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IPOutlookApp, S_OK},
        {"an interface it does not have", CLSID_Application, false, CLSCTX_INPROC_SERVER, IID_IFolder,
         E_NOINTERFACE},
        {"the interface identifier as class", IID_IPOutlookApp, false, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
         REGDB_E_CLASSNOTREG},
        {"an unknown class", kUnknown, false, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"a local server only", CLSID_Application, false, CLSCTX_LOCAL_SERVER, IID_IPOutlookApp,
         REGDB_E_CLASSNOTREG},
        {"an outer object", CLSID_Application, true, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
         CLASS_E_NOAGGREGATION},
    };
    OnFreshThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.behaviour);
            void* object = reinterpret_cast<void*>(0xdeadbeef);
            void* outerObject = nullptr;
            IUnknown* outer = nullptr;
            if (c.outer) {
                // The outer object has to be a real one, so the class itself provides it. It is
                // made through a call without an outer object and released at the end of the
                // round.
                ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                           &outerObject),
                          S_OK);
                outer = static_cast<IUnknown*>(outerObject);
            }
            EXPECT_EQ(CoCreateInstance(c.clsid, outer, c.context, c.iid, &object), c.expected);
            if (SUCCEEDED(c.expected)) {
                ASSERT_NE(object, nullptr);
                // The cast holds for whichever interface was asked for, since each COM interface
                // begins with the three IUnknown methods.
                EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0U)
                    << "the caller holds the only reference";
            } else {
                EXPECT_EQ(object, nullptr);
            }
            if (outer != nullptr) {
                outer->Release();
            }
        }
        // Checked apart from the table, because there is no place to put an object and so nothing
        // to compare or release.
        EXPECT_EQ(
            CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, nullptr),
            E_POINTER);
    });
}

TEST(Com, AClassFactoryCanStandInForTheStoreAndBeTakenBack) {
    OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        int calls = 0;
        // Registering hands back the factory that was there before, which is the only way this
        // test can restore the store later.
        vnr::com::ClassFactory original =
            vnr::com::RegisterClassFactory(CLSID_Application, [&calls](REFIID, void** ppv) {
                ++calls;
                *ppv = nullptr;
                return E_FAIL;
            });
        ASSERT_TRUE(original) << "the store is in the table from the start";
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(
            CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &object),
            E_FAIL);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(calls, 1);

        // An empty factory removes the class, so creation now answers as for a class that was
        // never registered.
        vnr::com::RegisterClassFactory(CLSID_Application, {});
        EXPECT_EQ(
            CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &object),
            REGDB_E_CLASSNOTREG);

        // The result is empty because the class was removed just before. This call also puts the
        // store back.
        EXPECT_FALSE(vnr::com::RegisterClassFactory(CLSID_Application, original));
        ASSERT_EQ(
            CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &object),
            S_OK);
        static_cast<IUnknown*>(object)->Release();
        EXPECT_EQ(calls, 1);
    });
}

}  // namespace
