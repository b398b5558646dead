/*
 * Converts a Store entry to compact JSON text and reads one back from a parsed value. Both
 * directions name the same keys in the same order, so a new field belongs at the same place in
 * each.
 */
#include "installer/store_item.h"

#include "installer/manifest.h"

namespace vendelo::installer {

std::string serialize_store_item(const StoreItem& item)
{
    Json object = Json::object();
    object["id"] = item.id;
    object["group"] = item.group;
    object["name"] = item.name;
    library::serialize_item_type_field(object, "type", item.type);
    serialize_gradient_field(object, item.gradient);
    object["cover"] = item.cover;
    object["categories"] = item.categories;
    object["package"] = item.package;
    object["size"] = item.size;
    object["version"] = item.version;
    object["description"] = item.description;
    if (item.sha256)
        object["sha256"] = *item.sha256;
    // The texts must be valid UTF-8, since dump() with its default error handler throws on
    // anything else.
    return object.dump();
}

} // namespace vendelo::installer

namespace vendelo {

Result<installer::StoreItem> JsonRead<installer::StoreItem>::read(const Json& value)
{
    installer::StoreItem item;
    RecordReader record("StoreItem");
    // These calls only tie keys to members of item, which are filled when read() gets the value; a
    // failure there returns its error and drops the item.
    record.required("id", item.id)
        .required("group", item.group)
        .required("name", item.name)
        .required("type", item.type)
        .field("gradient", true,
            [&](const Json& v) { return read_text_pair(v, item.gradient, "a tuple of size 2"); })
        .required("cover", item.cover)
        .required("categories", item.categories)
        .required("package", item.package)
        .required("size", item.size)
        .required("version", item.version)
        .required("description", item.description)
        .optional("sha256", item.sha256);
    TRY_STATUS(record.read(value));
    return item;
}

} // namespace vendelo
