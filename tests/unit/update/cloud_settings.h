// Store settings that point both the store API and the bucket at one test origin.
#pragma once

#include "store/client.h"

#include <string>

namespace vendelo::update::testing {

inline store::StoreSettings settings_for(const std::string& origin)
{
    store::StoreSettings settings;
    settings.api_origin = origin;
    settings.bucket_origin = origin;
    return settings;
}

} // namespace vendelo::update::testing
