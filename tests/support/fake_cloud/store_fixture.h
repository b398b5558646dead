// The devcloud's Store made of real packages: each product's versions are built with
// the package builder from a fixture folder (<dir>/<id>/<version>/ holds the files of
// that version; <dir>/covers/<id>.png its cover) and served as private objects, the
// newest under "vendelo/packages/<id>.vdpkg" and every version under
// "vendelo/packages/<id>-<version>.vdpkg"; store.velk lists each product at its newest
// version, with its cover in the bucket.
#pragma once

#include "support/fake_cloud/store_server.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vendelo::test {

struct FixturePackage {
    std::string id;
    std::string version;
    std::string key;
    std::string sha256;
    std::uint64_t size = 0;
    bool newest = false;
};

// The fixture folder of the source tree.
std::filesystem::path default_store_fixture();

// Builds and serves every package, sets store.velk and the covers; throws with the
// builder's error when a package cannot be built.
std::vector<FixturePackage> publish_fixture_store(StoreServer& store, const std::filesystem::path& fixture);

// Serves `program` as the bucket's new Vendelo build and has latest.json offer it as
// `version` with its SHA-256; returns that digest.
std::string publish_update(StoreServer& store, const std::filesystem::path& program, const std::string& version);

} // namespace vendelo::test
