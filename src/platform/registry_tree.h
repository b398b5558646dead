// Registry keys held in memory, and the read-only sources the registry store takes
// in beside its own documents (another program's registry files). Key and value
// names compare without ASCII case and keep their case; a key's ancestors exist.
#pragma once

#include "platform/registry_store.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vendelo::platform {

using RegistryValues = std::vector<std::pair<std::string, RegistryValue>>;

// "\A\\B\" -> "A\B": empty components carry no meaning in a key path.
std::string clean_registry_key(std::string_view key);

class RegistryTree {
public:
    // Key paths are "\"-separated components without empty ones ("Software\Valve").
    // Adds the key and its ancestors when missing.
    void add_key(std::string_view key);
    // Adds the key when missing; a value of the same name is replaced.
    void set_value(std::string_view key, std::string name, RegistryValue value);

    bool has_key(std::string_view key) const;
    // Direct subkey names in the order they were added; null for a missing key.
    const std::vector<std::string>* subkeys(std::string_view key) const;
    // Values in the order they were set; null for a missing key.
    const RegistryValues* values(std::string_view key) const;

private:
    struct Node {
        std::vector<std::string> children;
        RegistryValues values;
    };
    Node& node(std::string_view key);
    const Node* find(std::string_view key) const;

    std::unordered_map<std::string, Node> m_nodes; // by ASCII-folded path; "" is the root
};

// A read-only source of further keys for the hives.
class RegistryOverlay {
public:
    virtual ~RegistryOverlay() = default;
    // The source's keys of the hive as they are now; null when it holds none.
    virtual std::shared_ptr<const RegistryTree> read(Hive) const = 0;
};

// What the store's reads use: each overlay's tree of the hive, read now.
using OverlayTrees = std::vector<std::shared_ptr<const RegistryTree>>;
OverlayTrees read_overlays(const std::vector<std::shared_ptr<const RegistryOverlay>>&, Hive);
bool overlays_have_key(const OverlayTrees&, std::string_view key);
// Adds the subkey names of `key` that `names` lacks (ASCII case ignored), tree by tree.
void merge_overlay_subkeys(const OverlayTrees&, std::string_view key, std::vector<std::string>& names);
// Adds the values of `key` whose names `values` lacks, the first tree winning.
void merge_overlay_values(const OverlayTrees&, std::string_view key, RegistryValues& values);

// The same store with every overlay read once, now: for a caller that makes many
// reads in one go (a scan) and should not parse the sources again for each.
RegistryStore with_overlays_read_once(const RegistryStore&);

} // namespace vendelo::platform
