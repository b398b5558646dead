/*
 * Reads and changes the stored library for the page. Every change goes through edit, which wraps a
 * small function on LibraryData in library::modify and answers null on success. Handlers decode
 * their arguments before calling edit, so bad input never reaches the library. Saving settings
 * also updates the start state, which library_start_state reports.
 */
#include "commands/library.h"

#include "library/item.h"
#include "library/library_store.h"
#include "library/start_state.h"

namespace vendelo {

namespace {

using library::Item;
using library::ItemType;
using library::LibraryData;
using library::Notify;

// The first item with that id, if any.
Item* first_with_id(LibraryData& data, const std::string& id)
{
    // The pointer leads into data.items, so use it before that list changes. Items in
    // data.unlisted are not searched, and of two items with the same id only the first is found.
    for (auto& item : data.items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Runs change inside library::modify and turns its status into a command result. The change itself
// cannot report failure, so an edit that finds nothing to do still succeeds. Pass
// Notify::LibraryChanged where a change has to be announced; the default announces nothing.
Result<Json> edit(App& app, const std::function<void(LibraryData&)>& change, Notify notify = Notify::None)
{
    TRY_STATUS(library::modify(
        app, [&](LibraryData& data) -> Status {
            change(data);
            return {};
        },
        notify));
    return Json(nullptr);
}

} // namespace

void register_library_commands(CommandTable& table)
{
    table.add_sync("get_library", [](const CommandRequest& request) -> Result<Json> {
        LibraryData data = TRY(library::load(request.app));
        return library::serialize_library(data);
    });

    table.add_sync("save_settings", { "settings" }, [](const CommandRequest& request) -> Result<Json> {
        auto settings = TRY(request.args.record<library::Settings>("settings"));
        // Set here whatever version the page sent.
        settings.settings_version = 1;
        // Replaces the stored settings as a whole; nothing is merged with the old ones.
        auto saved = TRY(edit(request.app, [&](LibraryData& data) { data.settings = settings; }));
        // Must follow the edit: if saving fails, TRY returns first and the start state does not
        // count the settings as saved.
        library::start_state(request.app).settings_saved();
        return saved;
    });

    // Where this start set an unreadable data.velk aside (null: it did not), and whether
    // the settings in use are the user's (false from such a start until settings are saved).
    table.add_sync("library_start_state", [](const CommandRequest& request) -> Result<Json> {
        const auto& state = library::start_state(request.app);
        Json out = Json::object();
        const auto copy = state.set_aside();
        out["setAsidePath"] = copy ? Json(copy->string()) : Json(nullptr);
        out["settingsRead"] = state.settings_read();
        return out;
    });

    table.add_sync("upsert_item", { "item" }, [](const CommandRequest& request) -> Result<Json> {
        auto item = TRY(request.args.record<Item>("item"));
        return edit(request.app, [&](LibraryData& data) { library::replace_item_by_id(data, item); });
    });

    table.add_sync("remove_item", { "id" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        return edit(
            request.app, [&](LibraryData& data) { library::remove_item_by_id(data, id); }, Notify::LibraryChanged);
    });

    table.add_sync("clear_library", [](const CommandRequest& request) -> Result<Json> {
        return edit(
            request.app, [](LibraryData& data) {
                // Catalog items are kept but hidden, and the rest are erased, in both lists. With
                // one item of source "catalog" and one of source "manual", the first stays with
                // hidden set to true and the second is gone.
                for (auto* items : { &data.items, &data.unlisted }) {
                    std::erase_if(*items, [](const Item& item) { return item.source != "catalog"; });
                    for (auto& item : *items)
                        item.hidden = true;
                }
            },
            Notify::LibraryChanged);
    });

    table.add_sync("set_item_hidden", { "id", "hidden" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        auto hidden = TRY(request.args.boolean("hidden"));
        return edit(request.app, [&](LibraryData& data) {
            // An unknown id changes nothing and still answers null, as in change_item_type and
            // record_launch.
            if (Item* item = first_with_id(data, id))
                item->hidden = hidden;
        });
    });

    table.add_sync("change_item_type", { "id", "newType" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        // A value that does not decode as an ItemType ends the command here, with the library
        // untouched.
        auto type = TRY(request.args.required<ItemType>("newType"));
        return edit(request.app, [&](LibraryData& data) {
            if (Item* item = first_with_id(data, id))
                item->type = type;
        });
    });

    table.add_sync("record_launch", { "id" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        return edit(request.app, [&](LibraryData& data) {
            // The time is taken here, inside the edit, and not sent by the page.
            if (Item* item = first_with_id(data, id))
                item->last_launched = library::now_ms();
        });
    });
}

} // namespace vendelo
