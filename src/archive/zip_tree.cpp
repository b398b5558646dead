#include "archive/zip_tree.h"

#include "archive/names.h"

#include <iostream>
#include <system_error>
#include <vector>

namespace vendelo::archive {

namespace fs = std::filesystem;
using platform::File;

namespace {

constexpr std::uint64_t max_entry_size = 0xFFFFFFFF;

class TreeWalk {
public:
    TreeWalk(zip::Writer& writer, const TreeOptions& options)
        : m_writer(writer), m_options(options), m_buffer(options.block_size == 0 ? 8192 : options.block_size)
    {
    }

    // Depth first with an explicit stack, so deep trees cannot exhaust the
    // thread's stack.
    Status run(const fs::path& folder, std::string_view prefix)
    {
        std::vector<Frame> stack;
        TRY_STATUS(push(stack, folder, std::string(prefix), ""));
        while (!stack.empty()) {
            auto& top = stack.back();
            if (top.it == fs::directory_iterator()) {
                stack.pop_back();
                continue;
            }
            fs::directory_entry entry = *top.it;
            std::string own_name = lossy_utf8(entry.path().filename().native());
            std::string name = top.prefix + "/" + own_name;
            std::string relative = top.relative.empty() ? own_name : top.relative + "/" + own_name;
            std::error_code ec;
            top.it.increment(ec);
            if (ec)
                return Error(ec.message());

            const fs::path& child = entry.path();
            TRY_STATUS(check_packable_name(own_name, child));
            auto status = fs::status(child, ec); // links followed
            bool is_folder = !ec && fs::is_directory(status);
            if (m_options.leave_out && m_options.leave_out(relative, is_folder))
                continue;
            if (is_folder) {
                TRY_STATUS(m_writer.add_directory(name + "/"));
                if (entry.is_symlink(ec) && leads_to_ancestor(child, stack)) {
                    std::cerr << "packing: not following a link back into its own folder: " << child.string() << "\n";
                    continue;
                }
                TRY_STATUS(push(stack, child, name, relative));
                continue;
            }
            if (!ec && !fs::is_regular_file(status)) {
                std::cerr << "packing: skipping special file " << child.string() << "\n";
                continue;
            }
            if (is_excluded(child))
                continue;
            // A dangling link fails here, with the system's reason.
            TRY_STATUS(m_writer.begin_entry(name, m_options.file_options));
            auto file = TRY(File::open_read(child));
            auto size = TRY(file.size());
            if (size > max_entry_size)
                return Error("Large file option has not been set");
            if (m_options.on_file_size)
                m_options.on_file_size(size);
            TRY_STATUS(copy_into_entry(m_writer, file, m_buffer));
            TRY_STATUS(m_writer.end_entry());
        }
        return {};
    }

private:
    struct Frame {
        fs::directory_iterator it;
        fs::path folder;
        std::string prefix;
        std::string relative;
    };

    Status push(std::vector<Frame>& stack, const fs::path& folder, std::string prefix, std::string relative) const
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return Error(m_options.listing_error).caused_by(ec.message());
        stack.push_back({ std::move(it), folder, std::move(prefix), std::move(relative) });
        return {};
    }

    static bool leads_to_ancestor(const fs::path& link, const std::vector<Frame>& stack)
    {
        for (const auto& frame : stack) {
            std::error_code ec;
            if (fs::equivalent(link, frame.folder, ec))
                return true;
        }
        return false;
    }

    bool is_excluded(const fs::path& child) const
    {
        const fs::path& excluded = m_options.excluded;
        if (excluded.empty() || child.filename() != excluded.filename())
            return false;
        std::error_code ec;
        return fs::equivalent(child, excluded, ec);
    }

    zip::Writer& m_writer;
    const TreeOptions& m_options;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace

Status copy_into_entry(zip::Writer& writer, const File& file, std::span<std::uint8_t> buffer)
{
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
