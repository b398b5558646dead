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
    return object.dump();
}

} // namespace vendelo::installer

namespace vendelo {

Result<installer::StoreItem> JsonRead<installer::StoreItem>::read(const Json& value)
{
    installer::StoreItem item;
    std::vector<std::string> gradient;
    RecordReader record("StoreItem");
    record.required("id", item.id)
        .required("group", item.group)
        .required("name", item.name)
        .required("type", item.type)
        .field("gradient", true,
            [&](const Json& v) -> Status {
                if (!v.is_array())
                    return json_invalid_type(v, "a tuple of size 2");
                if (v.size() != 2)
                    return json_invalid_length(v.size(), "a tuple of size 2");
                for (size_t i = 0; i < 2; ++i)
                    item.gradient[i] = TRY(JsonRead<std::string>::read(v[i]));
                return {};
            })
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
