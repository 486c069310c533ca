// Counted pointers over the shared pool, the bounded exception trace and
// palettes that share their entries until one changes.
#include <ht_exception.h>
#include <ht_object.h>
#include <ht_palette.h>

#include <gtest/gtest.h>

namespace {

// A second polymorphic base, so Counted can be reached through a pointer of another type.
struct Base {
    virtual ~Base() = default;
};

// Each destruction adds one to *deleted, which lets a test see exactly when the last reference
// deleted the object.
struct Counted : HT_Object, Base {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

TEST(SmartPointer, LastReferenceDeletesThroughTheVirtualDestructor)
{
    int deleted = 0;
    // The live count is taken first so the test can check that nothing outlives the scope.
    long live = HT_Object::live_count();
    {
        HT_Smart_Pointer<Counted> a(new Counted(&deleted));
        EXPECT_EQ(SPMP()->ref_count(a.get()), 1);
        {
            HT_Smart_Pointer<Counted> b = a;
            // A pointer to another base counts the same object.
            HT_Smart_Pointer<Base> c(static_cast<Base*>(a.get()));
            // a, b and c are three references to the one object.
            EXPECT_EQ(SPMP()->ref_count(a.get()), 3);
        }
        EXPECT_EQ(deleted, 0);
        // Moving takes over a's reference without changing the count and leaves a empty.
        HT_Smart_Pointer<Counted> moved = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(SPMP()->ref_count(moved.get()), 1);
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(HT_Object::live_count(), live);
}

TEST(SmartPointer, AReferenceGivenBackByHandLeavesTheObject)
{
    int deleted = 0;
    HT_Smart_Pointer<Counted> a(new Counted(&deleted));
    // Adding a reference by hand raises the count to 2, and the release returns what remains, 1.
    // Then a.reset drops the last reference and deletes the object.
    SPMP()->add_ref(a.get());
    EXPECT_EQ(SPMP()->release(a.get()), 1);
    a.reset();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(SPMP()->release(&deleted), 0) << "unknown objects have no references";
}

TEST(Exception, TraceKeepsAtMost32Entries)
{
    HT_Error e(nullptr, 100, L"here", L"detail", L"$Workfile: x $");
    // max_trace entries are accepted; the next add_trace returns false, and the count stays at 32.
    for (int i = 0; i < HT_Exception::max_trace; ++i)
        EXPECT_TRUE(e.add_trace(L"step"));
    EXPECT_FALSE(e.add_trace(L"one too many"));
    EXPECT_EQ(e.trace_count(), 32);
    EXPECT_EQ(e.trace(31).str(), L"step");
    EXPECT_EQ(e.message().str(), L"") << "no message module";
    // describe joins the code, the location and the detail.
    EXPECT_EQ(e.describe().str(), L"error 100 [here]: detail");
}

TEST(Palette, CopiesShareEntriesUntilOneChanges)
{
    HT_Palette a;
    a.set_entry(5, HT_RGBA{1, 2, 3, 4});
    HT_Palette b = a;
    // A copy starts out sharing the original's entries.
    EXPECT_TRUE(b.shares_entries_with(a));
    // Changing b separates it from a; a keeps its default entry 0 and b keeps the entry it copied.
    b.set_entry(0, HT_RGBA{9, 9, 9, 9});
    EXPECT_FALSE(b.shares_entries_with(a));
    EXPECT_TRUE(a.entry(0) == (HT_RGBA{0, 0, 0, 255}));
    EXPECT_TRUE(b.entry(5) == (HT_RGBA{1, 2, 3, 4}));
    // Index 256 and index -1 are both out of range and throw.
    EXPECT_THROW(a.entry(256), std::out_of_range);
    EXPECT_THROW(a.set_entry(-1, HT_RGBA{}), std::out_of_range);
}

}
