// A process killed while a private temporary holds plaintext (packing: the whole
// zip; opening: decrypted bytes whose tag is not yet checked) leaves no file of it.
#include "archive/vdbox.h"
#include "archive_fixture.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendelo;
using namespace vendelo::archive;
using namespace archive_test;

namespace {

// Names in `folder` that a process `pid` made as its temporaries.
std::vector<std::string> temporaries_of(const fs::path& folder, pid_t pid)
{
    std::vector<std::string> out;
    // The dot before and the dash after close off the number: for pid 42 the mark is ".42-", which
    // does not occur in ".4242-" or ".421-".
    std::string mark = ".";
    mark += std::to_string(pid);
    mark += '-';
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.find(mark) != std::string::npos)
            out.push_back(name);
    }
    return out;
}

// The first bytes of each deleted file the process `pid` holds open.
std::vector<std::string> unnamed_heads(pid_t pid)
{
    std::vector<std::string> out;
    auto fds = fs::path("/proc") / std::to_string(pid) / "fd";
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        // On Linux the link of a descriptor whose file has no name ends in " (deleted)", for an
        // unlinked file as for one from O_TMPFILE. Opening that link starts at offset 0, wherever
        // the child's own offset stands.
        auto target = fs::read_symlink(it->path(), ec).string();
        if (!ec && target.ends_with(" (deleted)"))
            out.push_back(read_file(it->path()).substr(0, 4));
    }
    return out;
}

} // namespace

TEST(Crash, KillWhilePlaintextIsOnDiskLeavesNoFileOfIt)
{
    struct Case {
        const char* what;
        bool open; // else pack
        bool tmpfile;
    } cases[] = {
        { "pack", false, true },
        { "pack without O_TMPFILE", false, false },
        { "open", true, true },
        { "open without O_TMPFILE", true, false },
    };
    for (const auto& c : cases) {
        Scratch scratch;
        std::string text;
        // The unsigned product wraps modulo 2^32 (i = 2 gives 1013904226), so the digits vary
        // widely and the text does not deflate to almost nothing.
        for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
            text += std::to_string(i * 2654435761u) + "\n";
        write_file(scratch / "src/data.txt", text);
        FixedRandom random;
        auto archive = scratch / "data.vdbox";
        if (c.open) {
            ASSERT_TRUE(create_vdbox({ { (scratch / "src").string() }, archive.string(), "pw" }, fixed_hooks(random)).ok());
        }
        // Taken after the archive to open exists and before the fork, so a "new.vdbox" or an "out"
        // made by the child shows as a difference.
        auto before = listing(scratch.root());

        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            auto hooks = fixed_hooks(random);
            hooks.tmpfile = c.tmpfile;
            // Blocking inside the hook freezes the child while it holds the plaintext; no
            // destructor of the packing or opening code gets to run before SIGKILL.
            hooks.plaintext_written = [&] {
                (void)!::write(ready[1], "x", 1);
                for (;;)
                    ::pause();
            };
            // Should either call return, `_exit` ends the child without running the destructor of
            // its copy of `scratch`, which would delete the folder the parent still inspects.
            if (c.open)
                (void)open_vdbox({ archive.string(), (scratch / "out/dest").string(), "pw" }, hooks);
            else
                (void)create_vdbox({ { (scratch / "src").string() }, (scratch / "new.vdbox").string(), "pw" }, hooks);
            ::_exit(3);
        }
        ::close(ready[1]);
        // If the child ends without signalling, its write end closes: poll still wakes, but read
        // returns 0 and `reached` stays false.
        pollfd wait { ready[0], POLLIN, 0 };
        char byte = 0;
        bool reached = ::poll(&wait, 1, static_cast<int>(test::patience.count() * 1000)) == 1
            && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);

        if (reached) {
            // The plaintext is there, held by descriptor only.
            EXPECT_EQ(unnamed_heads(child), std::vector<std::string> { "PK\x03\x04" }) << c.what;
            EXPECT_EQ(listing(scratch.root()), before) << c.what;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Asserted after the kill and the wait, so a failure here leaves no paused child behind.
        ASSERT_TRUE(reached) << c.what << ": the child never held plaintext";
        EXPECT_TRUE(WIFSIGNALED(status)) << c.what;

        EXPECT_EQ(listing(scratch.root()), before) << c.what;
        EXPECT_TRUE(temporaries_of(fs::temp_directory_path(), child).empty()) << c.what;
    }
}
