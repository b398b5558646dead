#include "installer/package_builder.h"

#include "archive/zip_tree.h"
#include "installer/password.h"
#include "library/velk_writer.h"
#include "platform/cpu_count.h"
#include "platform/exclusive_file.h"
#include "zip/writer.h"

#include <velk/velk.h>

#include <algorithm>
#include <exception>
#include <functional>

namespace vendelo::installer {

namespace {

// Files are compressed on several threads (large ones in parts); at most four
// keep the memory of a build within about 256 MiB. Two more for small files
// only cost little memory.
constexpr unsigned max_compression_threads = 4;
constexpr unsigned max_small_file_threads = 2;
constexpr std::size_t copy_block = 8 * 1024;
constexpr std::string_view block_indent = "  ";

Error cannot_carry(std::string_view key)
{
    std::string text = "manifest field ";
    text.append(key).append(" cannot be written to manifest.velk unchanged");
    return Error(text);
}

// A "|+" block keeps each line's indentation beyond the first line's, which the
// plain "|" block of the library writer trims away; scripts need it.
std::string indented_block(std::string_view text)
{
    std::string out = " |+\n";
    out += block_indent;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += block_indent;
    }
    return out;
}

// `key` and the rest of its line (and block lines); the format writes an empty
// optional text as the bare "key ". Checked alone, so a refusal names its key.
Result<std::string> value_line(std::string_view key, std::string_view value, bool bare_when_empty)
{
    std::string line(key);
    if (value.empty() && bare_when_empty)
        return line + " \n";
    auto form = library::velk_value_text(value, block_indent);
    line += form ? *form : indented_block(value);
    line += "\n";
    velk::Object read = velk::parse(line);
    const velk::Value* back = read.find(key);
    if (!back || !back->is_string() || back->as_string() != value)
        return cannot_carry(key);
    return line;
}

// The first field that reads back differently, or none.
std::optional<std::string_view> first_difference(const Manifest& written, const Manifest& read)
{
    const std::pair<std::string_view, bool> checks[] = {
        { "id", written.id == read.id },
        { "name", written.name == read.name },
        { "version", written.version == read.version },
        { "type", written.type == read.type },
        { "executable", written.executable == read.executable },
        { "size", written.size == read.size },
        { "pre_install", written.pre_install == read.pre_install },
        { "post_install", written.post_install == read.post_install },
        { "gradient", written.gradient == read.gradient },
        { "deps", written.deps == read.deps },
        { "shortcuts", written.shortcuts == read.shortcuts },
        { "password_hash", written.password_hash == read.password_hash },
    };
    for (const auto& [key, same] : checks) {
        if (!same)
            return key;
    }
    return std::nullopt;
}

unsigned compression_threads()
{
    unsigned threads = std::min(platform::available_parallelism().value_or(1), max_compression_threads);
    return threads > 1 ? threads : 0;
}

unsigned small_file_threads()
{
    unsigned cores = platform::available_parallelism().value_or(1);
    return cores > max_compression_threads ? std::min(cores - max_compression_threads, max_small_file_threads) : 0;
}

zip::EntryOptions zstd_12()
{
    return { zip::Method::Zstandard, 12, static_cast<int>(compression_threads()) };
}

Status build(const PackOptions& options)
{
    Manifest manifest = options.manifest;
    if (options.password)
        manifest.password_hash = TRY(sha256_hex(*options.password));
    // Refused values are found before the output is touched; the size line is
    // all that changes once the payload is known.
    TRY(manifest_velk_text(manifest));

    TRY_STATUS(platform::check_output_file(options.output_path));
    auto writer = TRY(zip::Writer::create_file(options.output_path));
    std::uint64_t total = 0;
    const zip::EntryOptions zstd = zstd_12();
    archive::TreeOptions tree;
    tree.file_options = zstd;
    tree.block_size = copy_block;
    tree.threads = compression_threads();
    tree.small_file_threads = small_file_threads();
    tree.excluded = options.output_path; // an output inside the source never packs itself
    tree.on_file_size = [&total](std::uint64_t size) { total += size; };
    TRY_STATUS(archive::add_tree_to_zip(writer, options.source_dir, "files", tree));

    manifest.size = total;
    auto text = TRY(manifest_velk_text(manifest));
    TRY_STATUS(writer.add_bytes("manifest.velk", std::string_view(text), zstd));
    return writer.finish();
}

} // namespace

Result<std::string> manifest_velk_text(const Manifest& m)
{
    std::string text;
    text += TRY(value_line("id", m.id, false));
    text += TRY(value_line("name", m.name, false));
    text += TRY(value_line("version", m.version, false));
    text += TRY(value_line("type", m.type, false));
    text += TRY(value_line("executable", m.executable, true));
    text += "size " + std::to_string(m.size) + "\n";
    text += TRY(value_line("pre_install", m.pre_install, true));
    text += TRY(value_line("post_install", m.post_install, true));
    text += "gradient\n";
    for (const auto& colour : m.gradient)
        text += "  - \"" + colour + "\"\n";
    text += "deps\n";
    for (const auto& dep : m.deps) {
        auto item = library::velk_list_item_text(dep);
        if (!item)
            return cannot_carry("deps");
        text += "  - " + *item + "\n";
    }
    text += "shortcuts\n";
    text += std::string("  desktop ") + (m.shortcuts.desktop ? "true" : "false") + "\n";
    text += std::string("  start_menu ") + (m.shortcuts.start_menu ? "true" : "false") + "\n";
    if (m.password_hash)
        text += "password_hash \"" + *m.password_hash + "\"\n";

    // The reader is the judge of the whole text too: whatever it would give back
    // differently is refused.
    auto read = manifest_from_velk(text);
    if (!read.ok()) {
        // "... missing/invalid gradient" or "... missing required field: <key>"
        std::string_view message = read.error().message();
        return cannot_carry(message.substr(message.rfind(' ') + 1));
    }
    if (auto key = first_difference(m, read.value()))
        return cannot_carry(*key);
    return text;
}

Status pack_package(const PackOptions& options)
{
    // Callers run this on worker threads, where an escaping exception would end the process.
    try {
        return build(options);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

} // namespace vendelo::installer

namespace vendelo {

Result<installer::PackOptions> JsonRead<installer::PackOptions>::read(const Json& value)
{
    installer::PackOptions options;
    RecordReader record("PackOptions");
    record.path("sourceDir", options.source_dir)
        .path("outputPath", options.output_path)
        .required("manifest", options.manifest)
        .optional("password", options.password);
    TRY_STATUS(record.read(value));
    return options;
}

} // namespace vendelo
