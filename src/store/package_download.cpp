/*
 * Puts one package file in place under the downloads folder, reusing the one there when its digest
 * is vouched for and fetching it otherwise. A call holds the id's lock file while it hashes the
 * existing package, gets a presigned address, lets the engine fill the partial file, compares
 * digests and renames. The partial file and its state file are kept or dropped as a pair, because
 * the state only describes that partial file. Digests recorded after a download let a later call
 * in the same run reuse the package without a digest from the caller.
 */
#include "store/package_download.h"

#include "platform/file_lock.h"
#include "store/digest.h"
#include "store/engine.h"
#include "store/progress.h"
#include "store/store_list.h"
#include "util/text.h"

#include <cctype>

namespace vendelo::store {

namespace fs = std::filesystem;

namespace {

// The id names files, so it must be one plain name.
bool is_plain_file_name(std::string_view id)
{
    if (id.empty() || id == "." || id == "..")
        return false;
    // Bytes are taken as unsigned, so those above 0x7f, as in UTF-8 names, pass instead of looking
    // negative and failing the 0x20 test.
    for (unsigned char c : id) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// Hex digits in either case.
bool same_digest(std::string_view given, std::string_view computed) { return text::equals_ignoring_ascii_case(given, computed); }

void remove_quietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

std::uint64_t size_or_zero(const fs::path& path)
{
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Links are not followed, so a dangling link counts as present; a lookup that fails counts as
// nothing there.
bool anything_at(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string lower_case(std::string_view digest)
{
    std::string out(digest);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool listed_with(const StoreEntries& entries, std::string_view id, std::string_view sha256)
{
    // An entry without a digest vouches for nothing, even when its id matches.
    for (const auto& item : entries.items) {
        if (item.id == id && item.sha256 && same_digest(*item.sha256, sha256))
            return true;
    }
    return false;
}

} // namespace

void TrustedPackages::trust_listed(const StoreEntries& entries)
{
    std::lock_guard lock(m_mutex);
    for (const auto& item : entries.items) {
        // Pairs are only added, so one id can have several trusted digests. The set compares
        // exactly, hence the lower case here and in the lookup.
        if (item.sha256 && !item.sha256->empty())
            m_trusted.emplace(item.id, lower_case(*item.sha256));
    }
}

void TrustedPackages::trust_written(const std::string& id, std::string_view sha256)
{
    std::lock_guard lock(m_mutex);
    m_trusted.emplace(id, lower_case(sha256));
}

bool TrustedPackages::trusts(const std::string& id, std::string_view sha256) const
{
    std::lock_guard lock(m_mutex);
    return m_trusted.contains({ id, lower_case(sha256) });
}

Result<fs::path> store_download_package(App& app, const StoreClient& client, const DownloadArgs& args, const AccessTokenSource& access_token)
{
    // This has to come before the id is joined into any path below.
    if (!is_plain_file_name(args.id))
        return Error("download id is not a plain file name");
    const fs::path downloads = TRY(app.custom_dir()) / "downloads";
    std::error_code ec;
    fs::create_directories(downloads, ec);
    if (ec)
        return Error(ec.message());
    const fs::path package = downloads / (args.id + ".vdpkg");
    const fs::path part = downloads / (args.id + ".vdpkg.part");
    const fs::path state = downloads / (args.id + ".vdpkg.part.state");
    // Two downloads of one id would write the same partial file at once. The lock file
    // goes with the lock, so none stays behind in the folder.
    auto lock = TRY(platform::TransientFileLock::acquire(downloads / (args.id + ".vdpkg.lock")));

    const std::optional<std::string> expected = args.sha256 && !args.sha256->empty() ? args.sha256 : std::nullopt;
    auto& trusted = app.shared<TrustedPackages>();
    if (anything_at(package)) {
        auto digest = hash_file_sha256(app.blocking(), package);
        // Without an expected digest every readable package is wanted, and only the vouching below
        // decides on reuse. One that cannot be hashed is not wanted and goes, together with any
        // partial download.
        bool wanted = digest.ok() && (!expected || same_digest(*expected, digest.value()));
        // The caller's digest, this run's own download or the local Store list's (only
        // ever written from a list read over a trusted origin) vouch for the bytes; the
        // list is read from disk only when neither of the others does.
        bool vouched = wanted
            && (expected || trusted.trusts(args.id, digest.value())
                || listed_with(store_entries(app.custom_dir(), client.settings().bucket_origin), args.id, digest.value()));
        if (vouched) {
            emit_download_done(app, args.id, size_or_zero(package));
            return package;
        }
        // One that matches but is not trusted stays until a download replaces it.
        if (!wanted) {
            remove_quietly(package);
            remove_quietly(part);
            remove_quietly(state);
        }
    }

    auto token = access_token ? access_token() : std::nullopt;
    if (!token)
        return Error("not authenticated");
    auto fail = [&](const std::string& text) -> Error {
        emit_download_error(app, args.id, text);
        return Error(text);
    };
    auto presigned = presign_url(client, args.package, *token);
    if (!presigned.ok())
        return fail(presigned.error().message());
    const std::uint64_t size = presigned.value().size;

    // The engine gives the partial file its full length before fetching, so an equal size says
    // only that it belongs to a package of this size, not that it is complete; the state file
    // tells which chunks are in. If the size went from 100 to 120 bytes, both files go and the
    // download starts afresh.
    bool resumable = anything_at(state) && anything_at(part) && size != 0 && size_or_zero(part) == size;
    if (!resumable) {
        remove_quietly(part);
        remove_quietly(state);
    }

    DownloadRegistration registration(app.shared<DownloadCancelTable>(), args.id);
    DownloadJob job;
    job.app = &app;
    job.id = args.id;
    job.url = presigned.value().url;
    // The same token serves again when the engine has to renew an address that answers 403.
    job.presign = PresignContext { args.package, *token };
    job.part_path = part;
    job.state_path = state;
    job.total = size;
    job.cancel = registration.flag();
    std::string digest;
    if (auto downloaded = download_resumable(client, job, &digest); !downloaded.ok())
        return fail(downloaded.error().message()); // "cancelled" when it was

    // Both files must go: the state lists every chunk as done, so a later call would resume, fetch
    // nothing and fail on the same bytes again.
    if (expected && !same_digest(*expected, digest)) {
        remove_quietly(part);
        remove_quietly(state);
        return fail("integrity check failed (expected " + *expected + ", got " + digest + ")");
    }
    // The state file outlives the rename on purpose: if the rename fails, a later call can still
    // resume from the finished partial file.
    fs::rename(part, package, ec);
    if (ec)
        return fail(ec.message());
    trusted.trust_written(args.id, digest);
    remove_quietly(state);
    emit_download_done(app, args.id, size);
    return package;
}

} // namespace vendelo::store

namespace vendelo {

Result<store::DownloadArgs> JsonRead<store::DownloadArgs>::read(const Json& value)
{
    store::DownloadArgs args;
    RecordReader record("DownloadArgs");
    record.required("id", args.id).required("package", args.package).optional("sha256", args.sha256);
    TRY_STATUS(record.read(value));
    return args;
}

} // namespace vendelo
