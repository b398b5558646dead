/*
 * Adds folder trees and single files to a zip writer. add_tree_to_zip runs a TreeWalk, which lists
 * folders through an explicit stack, settles for each child whether it is left out, and passes the
 * rest on as directory or file entries. Files are either streamed at once through
 * stream_file_entry and copy_into_entry or, when threads are asked for, given to an EntryPipeline
 * that must be finished after the walk. Links are judged by canonical paths, which every stack
 * frame keeps beside the path it was reached by.
 */
#include "archive/zip_tree.h"

#include "archive/entry_pipeline.h"
#include "archive/names.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

namespace vendelo::archive {

namespace fs = std::filesystem;
using platform::File;

namespace {

// Both paths canonical.
bool lies_within(const fs::path& path, const fs::path& folder)
{
    // Compares whole components, so "/p/ab" does not lie within "/p/a", as a comparison of
    // characters would have it. A folder lies within itself.
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// One walk of one tree. It keeps references to the writer and the options, so both must outlive
// it.
class TreeWalk {
public:
    TreeWalk(zip::Writer& writer, const TreeOptions& options)
        : m_writer(writer), m_options(options), m_buffer(options.block_size == 0 ? 8192 : options.block_size)
    {
        if (options.threads > 0) {
            PipelineOptions pipeline;
            pipeline.threads = options.threads;
            pipeline.small_threads = options.small_file_threads;
            pipeline.file_options = options.file_options;
            // Taken from the buffer rather than the options, so a block size of 0 has already
            // become 8192.
            pipeline.block_size = m_buffer.size();
            pipeline.on_file_size = options.on_file_size;
            m_pipeline = std::make_unique<EntryPipeline>(writer, std::move(pipeline));
        }
    }

    Status run(const fs::path& folder, std::string_view prefix)
    {
        auto status = walk(folder, prefix);
        if (!m_pipeline)
            return status;
        // What was given before a failure of the walk's own is written, as when
        // streaming, and an error among it came first.
        bool failed_before = m_pipeline->failed();
        // Runs even when the walk failed, so that files already handed over are dealt with. If the
        // walk fails to list a folder and a file queued earlier then fails in here, the file's
        // error is returned, as it would be without threads.
        auto written = m_pipeline->finish();
        return status.ok() || (!failed_before && !written.ok()) ? written : status;
    }

private:
    // Depth first with an explicit stack, so deep trees cannot exhaust the
    // thread's stack.
    Status walk(const fs::path& folder, std::string_view prefix)
    {
        std::vector<Frame> stack;
        // Links are judged against where the folder really is; its own path may
        // pass through links the user chose.
        std::error_code ec;
        m_root = fs::canonical(folder, ec);
        if (ec)
            return Error(m_options.listing_error).caused_by(ec.message());
        TRY_STATUS(push(stack, folder, m_root, std::string(prefix), ""));
        while (!stack.empty()) {
            // This reference is good only until push adds a frame, which may move the whole stack,
            // so nothing below uses it after that.
            auto& top = stack.back();
            if (top.it == fs::directory_iterator()) {
                stack.pop_back();
                continue;
            }
            // Copied because the iterator moves on before the entry is handled. Advancing it early
            // lets each `continue` below go straight to the next child.
            fs::directory_entry entry = *top.it;
            std::string own_name = lossy_utf8(entry.path().filename().native());
            std::string name = top.prefix + "/" + own_name;
            // `name` carries the prefix and `relative` does not: with prefix "data", a file may be
            // "data/sub/a.txt" in the archive and "sub/a.txt" to leave_out.
            std::string relative = top.relative.empty() ? own_name : top.relative + "/" + own_name;
            top.it.increment(ec);
            if (ec)
                return Error(ec.message());

            const fs::path& child = entry.path();
            // Comes before leave_out and the link rules, so a backslash in a name fails the
            // packing even for an entry that would be left out.
            TRY_STATUS(check_packable_name(own_name, child));
            std::error_code status_error;
            auto status = fs::status(child, status_error); // links followed
            bool is_folder = !status_error && fs::is_directory(status);
            if (m_options.leave_out && m_options.leave_out(relative, is_folder))
                continue;
            // The parent's path is canonical, so adding the name of a child that is no link keeps
            // it canonical. A link gets its target instead.
            fs::path real = top.real / entry.path().filename();
            if (entry.is_symlink(ec)) {
                auto target = link_target(child, stack);
                if (!target) {
                    std::cerr << "packing: skipped link " << child.string() << ": " << target.error().message() << "\n";
                    continue;
                }
                real = std::move(*target);
            }
            if (is_folder) {
                TRY_STATUS(add_directory(name + "/"));
                // A linked folder is listed through the link's own path and named after the link;
                // only `real` tells where it truly lies.
                TRY_STATUS(push(stack, child, real, name, relative));
                continue;
            }
            // A child whose status could not be read is not dropped here but goes on to add_file,
            // so that the failure is reported.
            if (!status_error && !fs::is_regular_file(status)) {
                std::cerr << "packing: skipping special file " << child.string() << "\n";
                continue;
            }
            if (is_excluded(child))
                continue;
            TRY_STATUS(add_file(std::move(name), child));
        }
        return {};
    }

    Status add_directory(std::string name)
    {
        return m_pipeline ? m_pipeline->add_directory(std::move(name)) : m_writer.add_directory(name);
    }

    Status add_file(std::string name, const fs::path& path)
    {
        if (!m_pipeline)
            return stream_file_entry(m_writer, name, path, m_options.file_options, m_buffer, m_options.on_file_size);
        // A size that cannot be read sends the file the streamed way, which
        // then fails with the system's reason as it always has.
        std::error_code ec;
        std::uint64_t size = fs::file_size(path, ec);
        return m_pipeline->add_file(std::move(name), path, ec ? UINT64_MAX : size);
    }

    // A folder being listed. The frames on the stack are the chain of folders from the root down
    // to the current one, which link_target relies on to find cycles.
    struct Frame {
        fs::directory_iterator it;
        fs::path real; // canonical
        std::string prefix;
        std::string relative;
    };

    Status push(std::vector<Frame>& stack, const fs::path& folder, fs::path real, std::string prefix,
        std::string relative) const
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return Error(m_options.listing_error).caused_by(ec.message());
        stack.push_back({ std::move(it), std::move(real), std::move(prefix), std::move(relative) });
        return {};
    }

    // Where a link leads, when it may be packed as what it names: inside the
    // folder being packed and not back into a folder that holds it (which would
    // never end). The error is why it may not.
    Result<fs::path> link_target(const fs::path& link, const std::vector<Frame>& stack) const
    {
        std::error_code ec;
        fs::path target = fs::canonical(link, ec);
        if (ec == std::errc::too_many_symbolic_link_levels)
            return Error("it leads round in a loop");
        if (ec == std::errc::no_such_file_or_directory)
            return Error("it leads nowhere");
        if (ec)
            return Error("it cannot be followed: " + ec.message());
        if (!lies_within(target, m_root))
            return Error("it leads outside " + m_root.string());
        // Refuses a target that is, or holds, a folder now being walked. Inside "/p/a/b", a link
        // to "/p/a" or to "/p" itself is refused, while one to "/p/c" is packed.
        for (const auto& frame : stack) {
            if (lies_within(frame.real, target))
                return Error("it leads back into a folder that holds it");
        }
        return target;
    }

    bool is_excluded(const fs::path& child) const
    {
        const fs::path& excluded = m_options.excluded;
        // Comparing names first spares a file system query for nearly every child. A file
        // elsewhere with the same name passes this test but is not equivalent, so it is packed.
        if (excluded.empty() || child.filename() != excluded.filename())
            return false;
        std::error_code ec;
        return fs::equivalent(child, excluded, ec);
    }

    zip::Writer& m_writer;
    const TreeOptions& m_options;
    std::vector<std::uint8_t> m_buffer;
    fs::path m_root;
    std::unique_ptr<EntryPipeline> m_pipeline;
};

} // namespace

// False for a dangling or looping link, which has no canonical path. A link back to a folder that
// holds it still gives true, as that rule needs the stack of a walk.
bool link_leads_inside(const fs::path& link, const fs::path& root)
{
    std::error_code ec;
    fs::path target = fs::canonical(link, ec);
    return !ec && lies_within(target, root);
}

Result<std::uint64_t> packable_size(const File& file)
{
    auto size = TRY(file.size());
    if (size > 0xFFFFFFFF)
        return Error("Large file option has not been set");
    return size;
}

Status stream_file_entry(zip::Writer& writer, std::string_view name, const fs::path& path,
    const zip::EntryOptions& options, std::span<std::uint8_t> buffer,
    const std::function<void(std::uint64_t)>& on_file_size)
{
    // The entry is begun before the file is opened, so a name the writer refuses is reported
    // first. A failure after this returns with the entry still open, and the caller has to give up
    // the archive.
    TRY_STATUS(writer.begin_entry(name, options));
    auto file = TRY(File::open_read(path));
    auto size = TRY(packable_size(file));
    if (on_file_size)
        on_file_size(size);
    TRY_STATUS(copy_into_entry(writer, file, buffer));
    return writer.end_entry();
}

Status copy_into_entry(zip::Writer& writer, const File& file, std::span<std::uint8_t> buffer)
{
    // A read may fill only part of the buffer; the offset moves by what came, and a read of 0
    // bytes is the end. The buffer must not be empty, or the first read would look like the end of
    // the file.
    for (std::uint64_t offset = 0;;) {
        auto n = TRY(file.read_at(offset, buffer));
        if (n == 0)
            return {};
        TRY_STATUS(writer.write({ buffer.data(), n }));
        offset += n;
    }
}

Status add_tree_to_zip(zip::Writer& writer, const fs::path& folder, std::string_view prefix, const TreeOptions& options)
{
    TreeWalk walk(writer, options);
    return walk.run(folder, prefix);
}

} // namespace vendelo::archive
