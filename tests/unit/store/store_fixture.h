// A Store against the local test cloud: an App whose custom folder lies in a fresh
// temporary folder, a Store client pointed at the cloud with the waits between tries
// recorded (and spent as 1 ms), and the events it emits recorded.
#pragma once

#include "commands/command_table.h"
#include "auth/account.h"
#include "commands/store.h"
#include "core/app.h"
#include "platform/credential_store.h"
#include "store/client.h"
#include "store/progress.h"
#include "support/eventually.h"
#include "support/fake_cloud/fake_cloud.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vendelo::store::testing {

// The sink StoreWorld hands to the App. It keeps every event under a mutex, so a command may emit
// on its own thread while the test thread reads.
class RecordedEvents final : public EventSink {
public:
    void emit(std::string_view name, const Json& payload) override
    {
        std::lock_guard lock(m_mutex);
        // The name arrives as a view that may end with the call, so it is copied into a string;
        // the payload is copied for the same reason.
        m_events.push_back({ std::string(name), payload });
    }
    // The "download-progress" payloads, in emission order.
    std::vector<Json> progress() const
    {
        std::lock_guard lock(m_mutex);
        // The matches are copied out under the lock, so the caller can walk them while more events
        // arrive.
        std::vector<Json> out;
        for (const auto& [name, payload] : m_events) {
            if (name == DOWNLOAD_PROGRESS_EVENT)
                out.push_back(payload);
        }
        return out;
    }
    // Counts events of every name, not just the download progress that progress() filters out.
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable string. After
        // the call that same string holds the folder's real path, which is why it is then stored
        // as m_path.
        std::string pattern = (std::filesystem::temp_directory_path() / "vendelo-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Returns the raw bytes. A file that cannot be opened reads as an empty string, so a test that
// cares about the difference has to check existence as well.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the content is written
    // out before the function returns. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

// Points the two known folders below `root` and leaves the other services as they are by default.
// The folders are named here but not created.
inline platform::Services services_in(const std::filesystem::path& root)
{
    platform::Services services;
    services.folders.local_app_data = root / "localappdata";
    services.folders.home = root / "home";
    return services;
}

// Member order matters: `temp` is declared before `app` because the App's services are built from
// its path, and destruction runs backwards, so the App is gone before its folder is deleted.
struct StoreWorld {
    // `stall_limit`: how long a transfer may receive nothing (the product's by default).
    explicit StoreWorld(std::chrono::milliseconds stall_limit = DownloadTiming {}.stall_limit)
        : app(services_in(temp.path()))
    {
        app.set_event_sink(events);
        StoreSettings settings;
        // The API and the bucket share one origin here, so the single fake cloud answers both
        // kinds of request.
        settings.api_origin = cloud.store_url();
        settings.bucket_origin = cloud.store_url();
        settings.document_limit_ms = 8000;
        settings.timing.stall_limit = stall_limit;
        settings.timing.sleep = [this](std::chrono::milliseconds wait) {
            {
                // The inner block ends the lock before the thread sleeps, so recorded_waits() is
                // not held up by a wait in progress.
                std::lock_guard lock(waits_mutex);
                waits.push_back(wait);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        register_store_commands(table);
        client = std::make_shared<StoreClient>(settings);
        // The factory captures its own shared pointer, so the App hands out the very client the
        // test holds in `client`, and a test can look at the object the commands use.
        auto built = client;
        app.shared<StoreClient>([built] { return built; });
        account = std::make_shared<auth::Account>(auth::AccountSettings { cloud.url() }, credentials, auth::BrowserOpener {});
        auto shared_account = account;
        app.shared<auth::Account>([shared_account] { return shared_account; });
    }

    // A command through the command table, as the page calls it.
    Result<Json> call(const std::string& name, const std::string& args = "{}")
    {
        // Turns the callback into a blocking call: get() waits until the command answers, on
        // whatever thread that happens, which also keeps the reference to `answer` valid. A
        // command that does not answer blocks the test, and a second answer would throw from
        // set_value. `args` has to be valid JSON.
        std::promise<Result<Json>> answer;
        auto future = answer.get_future();
        table.dispatch(app, "main", name, parse_json_keeping_duplicates(args).value(), [&](Result<Json> r) { answer.set_value(std::move(r)); });
        return future.get();
    }

    // A token the cloud accepts, stored as the signed-in user's.
    void sign_in(const std::string& token = "at-store-test")
    {
        // Both halves are needed: the cloud has to know the token, and the account has to hold it
        // for requests to carry it.
        cloud.accept_access_token(token);
        (void)account->tokens().save("access_token", token);
    }

    std::vector<std::chrono::milliseconds> recorded_waits() const
    {
        std::lock_guard lock(waits_mutex);
        return waits;
    }

    // Spells out where the App's custom folder lies under the local_app_data that services_in
    // sets, so the two have to change together.
    std::filesystem::path custom() const { return temp.path() / "localappdata" / "Quorvane" / "Vendelo" / "custom"; }
    std::filesystem::path downloads() const { return custom() / "downloads"; }

    TempFolder temp;
    test::FakeCloud cloud;
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    std::shared_ptr<platform::MemoryCredentialStore> credentials = std::make_shared<platform::MemoryCredentialStore>();
    App app;
    CommandTable table;
    std::shared_ptr<StoreClient> client;
    std::shared_ptr<auth::Account> account;
    mutable std::mutex waits_mutex;
    std::vector<std::chrono::milliseconds> waits;
};

} // namespace vendelo::store::testing
