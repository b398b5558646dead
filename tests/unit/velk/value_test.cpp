// The value tree: accessors, copies, equality, large maps and deep trees, and the storage that
// trees of a read share.
#include "velk/velk.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

TEST(Value, KindsAndAccessors)
{
    velk::Object members;
    members.set("s", velk::Value("text"));
    members.set("i", velk::Value(5));
    members.set("f", velk::Value(0.5));
    members.set("b", velk::Value(true));
    members.set("n", velk::Value());
    members.set("a", velk::Value(velk::Array { velk::Value(1), velk::Value("x") }));
    // The object is handed over, not copied, so members must not be relied on after this line.
    const velk::Value v(std::move(members));

    ASSERT_TRUE(v.is_object());
    EXPECT_EQ(v.find("s")->as_string(), "text");
    EXPECT_EQ(v.find("i")->as_int(), 5);
    EXPECT_EQ(v.find("f")->as_float(), 0.5);
    EXPECT_TRUE(v.find("b")->as_bool());
    EXPECT_TRUE(v.find("n")->is_null());
    EXPECT_EQ(v.find("a")->as_array().size(), 2u);
    EXPECT_EQ(v.find("missing"), nullptr);
    // Asking a value that is not an object gives null as well, so the caller need not check the
    // kind first.
    EXPECT_EQ(v.find("s")->find("x"), nullptr);
    // An Int is widened to a double here, while if_string below does not turn a number into text.
    EXPECT_EQ(v.find("i")->if_number(), 5.0);
    EXPECT_EQ(v.find("f")->if_number(), 0.5);
    EXPECT_FALSE(v.find("s")->if_number());
    EXPECT_FALSE(v.find("i")->if_string().has_value());
    // The accessors named after a kind throw on any mismatch shown here, unlike find and the if_
    // forms. The cast to void marks the result as dropped on purpose.
    EXPECT_THROW((void)v.find("i")->as_string(), std::logic_error);
    EXPECT_THROW((void)v.as_object().at("missing"), std::out_of_range);
}

TEST(Value, IntAndFloatAreDifferent)
{
    // Equality looks at the kind before the amount, and the scalar tables rely on this to tell 5
    // from 5.0.
    EXPECT_NE(velk::Value(1), velk::Value(1.0));
    EXPECT_EQ(velk::Value(1.0), velk::Value(1.0));
    EXPECT_NE(velk::Value("1"), velk::Value(1));
}

// Texts up to 24 bytes are held in the value, longer ones apart: both sides of the edge must
// copy, move, compare and replace alike, read or built.
TEST(Value, TextsOnBothSidesOfTheInlineLimit)
{
    for (std::size_t size : { 0u, 1u, 23u, 24u, 25u, 33u, 4'095u, 4'097u, 100'000u }) {
        const std::string text(size, 't');
        // The quotes matter for size 0: a key with nothing after it would open a section, while ""
        // is an empty String.
        const velk::Object read = velk::parse("a \"" + text + "\"\nl\n  - \"" + text + "\"");
        const velk::Value built(text);
        ASSERT_TRUE(read.at("a").is_string()) << size;
        EXPECT_EQ(read.at("a").as_string(), text) << size;
        EXPECT_EQ(read.at("a"), built) << size;
        EXPECT_EQ(read.at("l").as_array()[0], built) << size;
        // One more letter must always make a difference; at 24 it also sets a text held in the
        // value against one held apart.
        EXPECT_NE(built, velk::Value(text + "u")) << size;

        // read is const, so this is a real copy, and the move below takes from the copy alone.
        velk::Value copy = read.at("a");
        velk::Value moved = std::move(copy);
        EXPECT_TRUE(copy.is_null()) << size;
        EXPECT_EQ(moved.if_string(), std::optional<std::string_view>(text)) << size;
        // The new text has the same length and other letters, so the old storage must be replaced
        // and not merely kept for its size.
        moved = velk::Value(std::string(size, 'r'));
        EXPECT_EQ(moved.as_string(), std::string(size, 'r')) << size;
        // From text to number: whatever the text held has to be given up, and the kind changes
        // with it.
        moved = velk::Value(1);
        EXPECT_EQ(moved, velk::Value(1)) << size;
    }
}

// Keys up to 15 bytes are held in the member, longer ones apart.
TEST(Value, KeysOnBothSidesOfTheInlineLimit)
{
    for (std::size_t size : { 1u, 14u, 15u, 16u, 17u, 5'000u }) {
        const std::string key(size, 'k');
        // The two keys differ by one final letter, and at 15 bytes one is held in the member and
        // the other apart. The third line repeats the first key, so it replaces the value and the
        // size stays 2.
        const velk::Object read = velk::parse(key + " 1\n" + key + "x 2\n" + key + " 3");
        ASSERT_EQ(read.size(), 2u) << size;
        EXPECT_EQ(read.at(key), velk::Value(3)) << size;
        EXPECT_EQ(read.at(key + "x"), velk::Value(2)) << size;

        // Changes to the copy, by set and by erase, must leave the object it was made from as it
        // was.
        velk::Object copy = read;
        copy.set(key, velk::Value(4));
        EXPECT_TRUE(copy.erase(key + "x")) << size;
        ASSERT_EQ(copy.size(), 1u) << size;
        EXPECT_EQ(copy.begin()->first, key) << size;
        EXPECT_EQ(read.at(key + "x"), velk::Value(2)) << size;
        EXPECT_NE(copy, read) << size;
    }
}

// A key may be a view of another member's key; the members move when the object grows, so
// the new one must be made before they go.
TEST(Value, KeysMayBeViewsOfTheObjectsOwnKeys)
{
    velk::Object object;
    // 15 letters are the longest key held in the member itself, so a view of it points into
    // storage that moves with the member.
    std::string wanted = "abcdefghijklmno";
    object.set(wanted, velk::Value(0));
    while (wanted.size() > 1) {
        // The view is looked up again in each round, because the set at the end of the round may
        // have moved every member.
        std::string_view own;
        for (const auto& [key, value] : object) {
            if (key == wanted)
                own = key;
        }
        ASSERT_EQ(own, wanted);
        wanted.pop_back();
        // wanted is already one letter shorter, so the first round stores the 14-letter key with
        // the value 14. The argument still points into the object that is about to grow.
        object.set(own.substr(0, wanted.size()), velk::Value(static_cast<int>(wanted.size())));
    }
    // The starting key and one for each length from 14 down to 1.
    ASSERT_EQ(object.size(), 15u);
    for (std::size_t size = 1; size < 15; ++size)
        EXPECT_EQ(object.at(std::string_view("abcdefghijklmno").substr(0, size)), velk::Value(static_cast<int>(size))) << size;
}

TEST(Value, CopiesAreDeepAndMovesLeaveNull)
{
    velk::Value original(velk::parse("s\n  a 1\n  l\n    - x"));
    velk::Value copy = original;
    // Goes through the non-const accessor before the write, so that the copy is really touched and
    // the original is seen to stay as it was.
    copy.as_object().at("s");
    copy.as_object().set("extra", velk::Value(2));
    EXPECT_FALSE(original.as_object().contains("extra"));
    EXPECT_TRUE(copy.find("s")->find("l")->is_array());

    velk::Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_TRUE(moved.as_object().contains("extra"));
}

TEST(Value, AssigningAChildToItsParent)
{
    velk::Value v(velk::parse("a\n  b\n    c 1"));
    velk::Value& a = *v.find("a");
    // The source lives inside the object that this assignment replaces. It has to be taken out
    // before the old content goes, or it would be freed while still needed.
    a = std::move(*a.find("b"));
    EXPECT_EQ(v.find("a")->find("c")->as_int(), 1);
    // The same with a copy: the right side is part of the tree that v gives up.
    v = *v.find("a");
    EXPECT_EQ(v.find("c")->as_int(), 1);
}

TEST(Object, SetReplaceEraseAcrossTheHashedSize)
{
    velk::Object o;
    for (int i = 0; i < 1000; ++i)
        o.set("key" + std::to_string(i), velk::Value(i));
    EXPECT_EQ(o.size(), 1000u);
    // The pointer refers to the value inside the object, so it is used before any later change
    // could move the members.
    auto [value, inserted] = o.insert_or_assign("key7", velk::Value("seven"));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(*value, velk::Value("seven"));
    EXPECT_EQ(o.size(), 1000u);
    // Removing half of the keys must not break the lookup of those that stay, which the loop over
    // all 1000 below checks one by one.
    for (int i = 0; i < 1000; i += 2)
        EXPECT_TRUE(o.erase("key" + std::to_string(i)));
    // "key0" went in the loop above, so a second erase finds nothing and reports that.
    EXPECT_FALSE(o.erase("key0"));
    EXPECT_EQ(o.size(), 500u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(o.contains("key" + std::to_string(i)), i % 2 == 1) << i;
    // The subscript adds a missing key, unlike at, which throws.
    o["fresh"] = velk::Value(true);
    EXPECT_TRUE(o.at("fresh").as_bool());

    velk::Object small;
    small.set("a", velk::Value(1));
    velk::Object same;
    same.set("a", velk::Value(1));
    EXPECT_EQ(small, same);
    // Same key, same amount, other kind: objects compare their members with the equality of Value.
    same.set("a", velk::Value(1.0));
    EXPECT_NE(small, same);
}

// A large section is given room for the rest of the text when it fills, and reserve grows
// the table with it: members added afterwards, or repeated, must still be found and replaced,
// whether the section runs to the end or stops early.
TEST(Object, LargeSectionsMadeRoomForStillFindAndReplace)
{
    // In the second round many root keys follow the section, so the text left over says little
    // about how much room the section needs.
    for (const bool stops_early : { false, true }) {
        SCOPED_TRACE(stops_early);
        std::string text = "s\n";
        for (int i = 0; i < 6000; ++i) {
            const std::string n = std::to_string(i);
            text.append("  k").append(n).append(" ").append(n).append("\n");
        }
        // Both keys already exist: one gets a new plain value, and the last one changes from a
        // number to a list. The size must stay at 6000.
        text += "  k10 ten\n  k5999\n    - last\n";
        if (stops_early) {
            text += "after 1\n";
            for (int i = 0; i < 20000; ++i) {
                const std::string n = std::to_string(i);
                text.append("r").append(n).append(" ").append(n).append("\n");
            }
        }
        const velk::Object root = velk::parse(text);
        const velk::Object& section = root.at("s").as_object();
        ASSERT_EQ(section.size(), 6000u);
        // Samples both ends and the keys on either side of 1024; k5999 is left out because it now
        // holds a list.
        for (int i : { 0, 9, 1023, 1024, 1025, 4096, 5998 })
            EXPECT_EQ(section.at("k" + std::to_string(i)), velk::Value(i)) << i;
        EXPECT_EQ(section.at("k10"), velk::Value("ten"));
        EXPECT_EQ(section.at("k5999").as_array().size(), 1u);
        // "s", "after" and the 20000 keys from "r0" on make 20002.
        EXPECT_EQ(root.size(), stops_early ? 20'002u : 1u);

        velk::Object copy = section;
        // The table grows far beyond its contents, and after that the sets below must still find
        // the old keys: the size would pass 6000 if one of them were added again.
        copy.reserve(100'000);
        for (int i = 0; i < 6000; i += 3)
            copy.set(std::string("k").append(std::to_string(i)), velk::Value(-i));
        EXPECT_EQ(copy.size(), 6000u);
        // Every third key is negated, so k3 has changed and k4 must not have.
        EXPECT_EQ(copy.at("k3"), velk::Value(-3));
        EXPECT_EQ(copy.at("k4"), velk::Value(4));
    }
}

TEST(Value, DeepTreesAreFreedWithoutRecursion)
{
    // Far deeper than any read can build; destroying it must not exhaust the stack.
    velk::Value root = velk::Value::make_array();
    // Points at the innermost array. Each round puts one object with an empty array into it and
    // steps down to that array. An array gets one item in all, so no later push moves what the
    // pointer refers to.
    velk::Value* at = &root;
    for (int i = 0; i < 300'000; ++i) {
        velk::Object o;
        o.set("next", velk::Value::make_array());
        at->as_array().push_back(velk::Value(std::move(o)));
        at = at->as_array().back().find("next");
    }
    // The whole chain of 300000 objects and as many arrays goes here. One nested call for each
    // level would run out of stack.
    root = velk::Value();
    EXPECT_TRUE(root.is_null());
}

// Names longer than a value holds in itself, so that their texts are arena storage too.
constexpr const char* suffix = ", with a name too long to be kept inline";

// A key longer than a Key holds in itself.
constexpr std::string_view long_key = "key_longer_than_fifteen_bytes";

// Records enough for a read to need several megabytes of container storage.
std::string many_records(const char* tag)
{
    // Record 7 is a section "r7" with a long name that carries the tag, a list of 7 and "x", and
    // the long key with 7. The tag tells the texts of two reads apart, so memory reused too early
    // shows up as the wrong name.
    std::string text;
    for (int i = 0; i < 20'000; ++i) {
        const std::string n = std::to_string(i);
        text += "r" + n + "\n  name \"" + tag + " record number " + n + suffix + "\"\n  l\n    - " + n + "\n    - x\n";
        text += "  " + std::string(long_key) + " " + n + "\n";
    }
    return text;
}

// Looks at four records from the start, the middle and the end. It takes a const reference, so the
// check itself is no write access. A failed ASSERT leaves this helper but not the test that called
// it.
void expect_records(const velk::Object& root, const char* tag)
{
    ASSERT_EQ(root.size(), 20'000u);
    for (int i : { 0, 1, 9'999, 19'999 }) {
        const std::string n = std::to_string(i);
        const velk::Value* record = root.find("r" + n);
        // The record is used through the pointer right after this, so a missing one has to stop
        // the check here.
        ASSERT_TRUE(record && record->is_object()) << n;
        EXPECT_EQ(record->find("name")->as_string(), std::string(tag) + " record number " + n + suffix);
        ASSERT_NE(record->find(long_key), nullptr) << n;
        EXPECT_EQ(*record->find(long_key), velk::Value(i)) << n;
        const velk::Array& items = record->find("l")->as_array();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0], velk::Value(i));
        EXPECT_EQ(items[1], velk::Value("x"));
    }
}

TEST(Storage, LaterReadsReuseMemoryWithoutTouchingLiveTrees)
{
    const std::string first = many_records("first");
    const std::string other = many_records("other");
    // Stays alive through all the rounds, while each of the trees below goes at the end of its
    // round and leaves its memory to the next read.
    const velk::Object kept = velk::parse(first);
    for (int round = 0; round < 3; ++round) {
        velk::Object passing = velk::parse(other);
        expect_records(passing, "other");
    }
    expect_records(kept, "first");
    // The samples could miss a damaged record, so the kept tree is also compared as a whole with a
    // fresh read of the same text.
    EXPECT_EQ(velk::Value(velk::parse(first)), velk::Value(kept));
}

TEST(Storage, PartsOutliveTheirTree)
{
    // Declared outside the block, so that both are still there after the tree they came from is
    // gone.
    velk::Value part;
    velk::Array items;
    {
        velk::Object root = velk::parse(many_records("moved"));
        // The record is moved out, so its name, list and long key are still the storage made by
        // the read, which must live as long as the part does.
        part = std::move(*root.find("r7"));
        items = root.find("r8")->find("l")->as_array(); // a copy
        velk::Array& grown = root.find("r9")->as_object().find("l")->as_array();
        // The list had two items from the read. A hundred more force it out of that storage, so it
        // mixes texts from the read with texts made later.
        for (int i = 0; i < 100; ++i)
            grown.push_back(velk::Value("grown after the read, on the heap " + std::to_string(i)));
        // Moves the grown list out of one record into another that has itself left the tree.
        part.as_object().set("also", std::move(grown));
    }
    // A second large read would take over any memory given back too early, and the parts would
    // then show its texts or numbers.
    velk::Object reuse = velk::parse(many_records("reuse"));
    expect_records(reuse, "reuse");
    EXPECT_EQ(part.find("name")->as_string(), std::string("moved record number 7") + suffix);
    EXPECT_EQ(part.find("l")->as_array()[0], velk::Value(7));
    ASSERT_NE(part.find(long_key), nullptr);
    EXPECT_EQ(*part.find(long_key), velk::Value(7));
    // The two items from the read and the 100 added: index 101 is the one made with i = 99.
    EXPECT_EQ(part.find("also")->as_array().size(), 102u);
    EXPECT_EQ(part.find("also")->as_array()[101], velk::Value("grown after the read, on the heap 99"));
    EXPECT_EQ(items[0], velk::Value(8));
}

// A tree only read since its read hands its whole arena back when it goes, without a walk;
// whatever way it goes, the count must come out even (a leak or a freed block in use otherwise).
TEST(Storage, UntouchedTreesGoWhole)
{
    const std::string text = many_records("whole");
    using Drop = void (*)(velk::Object &&);
    // Each row is one way for a tree to end. The lambdas capture nothing, so they convert to the
    // plain function pointer, and they take the tree over by moving from the reference.
    const std::pair<const char*, Drop> drops[] = {
        { "destroyed", [](velk::Object&& root) { velk::Object gone = std::move(root); } },
        { "inside a value", [](velk::Object&& root) { velk::Value gone(std::move(root)); } },
        { "assigned over", [](velk::Object&& root) {
             velk::Object gone = std::move(root);
             // The old tree goes while another, from a read of its own, takes its place; the new
             // one must be unharmed by that.
             gone = velk::parse("a 1");
             EXPECT_EQ(gone.at("a"), velk::Value(1));
         } },
        { "value assigned over", [](velk::Object&& root) {
             velk::Value gone(std::move(root));
             // A plain number replaces the tree, so the value has to let go of all of it.
             gone = velk::Value(2);
         } },
        { "after a copy", [](velk::Object&& root) {
             // The const view makes sure that copying counts as reading. The copy is checked after
             // the original has gone in the block below, so it must not lean on the original's
             // storage.
             const velk::Object copy = std::as_const(root);
             {
                 velk::Object gone = std::move(root);
             }
             expect_records(copy, "whole");
         } },
    };
    for (const auto& [name, drop] : drops) {
        SCOPED_TRACE(name);
        velk::Object root = velk::parse(text);
        // Read through a const view, so the tree still counts as untouched when it is dropped.
        expect_records(std::as_const(root), "whole");
        drop(std::move(root));
        // A fresh read after each row works in the memory just given back; a block released twice
        // or still in use would spoil it.
        expect_records(velk::parse(text), "whole");
    }
    velk::ParsedDocument document = velk::parse_document(text);
    // as_const selects the const as_object. The mutable one would count as a write access, and the
    // tree would no longer go as a whole.
    expect_records(std::as_const(document.root).as_object(), "whole");
    // Assigning an empty document drops the root as a member of a larger object, one more way for
    // a tree to end.
    document = velk::ParsedDocument {};
    expect_records(velk::parse(text), "whole");
}

// Any write access to a root, through any accessor, makes its tree go block by block again:
// parts taken out live on, and parts replaced are not counted twice.
TEST(Storage, WrittenTreesGoBlockByBlock)
{
    const std::string text = many_records("written");
    using Take = velk::Value (*)(velk::Object&);
    // Each row makes one kind of write access and returns r7, which has to outlive the root. The
    // first four move the record out, the others copy it.
    const std::pair<const char*, Take> takes[] = {
        { "find", [](velk::Object& root) { return std::move(*root.find("r7")); } },
        { "operator[]", [](velk::Object& root) { return std::move(root["r7"]); } },
        { "iteration", [](velk::Object& root) {
             for (auto& [key, value] : root) {
                 if (key == "r7")
                     return std::move(value);
             }
             // Reached if no key matched. The null value then fails the is_object check below.
             return velk::Value();
         } },
        { "through a value", [](velk::Object& root) {
             velk::Value holder(std::move(root));
             velk::Value part = std::move(*holder.find("r7"));
             // The tree goes into a value and back after a part was taken out of it, so the fact
             // that it was written to must survive both moves.
             root = std::move(holder.as_object());
             return part;
         } },
        { "set", [](velk::Object& root) {
             // From here on the record is copied through a const view, so the call after it is the
             // one write access of the row.
             velk::Value part = std::as_const(root).at("r7");
             // Replaces the very record that was copied, so its old content is given up before the
             // tree goes.
             root.set("r7", velk::Value(1));
             return part;
         } },
        { "insert_or_assign", [](velk::Object& root) {
             velk::Value part = std::as_const(root).at("r7");
             root.insert_or_assign("r8", velk::Value(1));
             return part;
         } },
        { "erase", [](velk::Object& root) {
             velk::Value part = std::as_const(root).at("r7");
             root.erase("r9");
             return part;
         } },
        { "reserve", [](velk::Object& root) {
             // Here the write comes first and the copy is made from members that may already have
             // moved.
             root.reserve(root.size() * 2);
             return velk::Value(std::as_const(root).at("r7"));
         } },
        { "clear", [](velk::Object& root) {
             velk::Value part = std::as_const(root).at("r7");
             // The tree is emptied by hand, so the destructor that follows must not count its
             // contents again.
             root.clear();
             return part;
         } },
    };
    for (const auto& [name, take] : takes) {
        SCOPED_TRACE(name);
        velk::Value part;
        {
            velk::Object root = velk::parse(text);
            // The root goes at the end of this block, before anything looks at the part.
            part = take(root);
        }
        // Run before the checks on the part, so that memory given back by mistake has been written
        // over by then.
        expect_records(velk::parse(many_records("reuse")), "reuse");
        ASSERT_TRUE(part.is_object());
        EXPECT_EQ(part.find("name")->as_string(), std::string("written record number 7") + suffix);
        EXPECT_EQ(*part.find(long_key), velk::Value(7));
    }
}

TEST(Storage, TreesMayBeFreedOnOtherThreadsWhileReadsRun)
{
    const std::string text = many_records("shared");
    // Several rounds let later reads use memory that another thread gave back in an earlier one.
    for (int round = 0; round < 4; ++round) {
        velk::Object a = velk::parse(text);
        velk::Object b = velk::parse(text);
        // The tree is moved into the lambda and belongs to the new thread; mutable is needed
        // because clear changes the captured object.
        std::thread freeing([tree = std::move(a)]() mutable { tree.clear(); });
        // Captures text by reference, which holds because the thread is joined before text goes
        // out of scope.
        std::thread reading([&] {
            velk::Object c = velk::parse(text);
            expect_records(c, "shared");
        });
        // A third party at the same time: this thread frees its tree while one thread frees
        // another and the other reads.
        b = velk::Object();
        // Both threads must be joined before the round ends, since destroying a thread that is
        // still joinable terminates the program.
        freeing.join();
        reading.join();
    }
}

} // namespace
