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
    struct Node;

public:
    // Reads the value entries out of the blocks of text kept by add_block, only when
    // their key's values are asked for, so a large source costs little for the keys
    // and values nobody reads.
    struct Entry {
        std::string_view name; // in the text, or in `decoded` when it had escapes
        std::string_view data; // what follows the name, maybe in `joined`
        std::string decoded;   // room for a name that had to be decoded
        std::string joined;    // room for an entry written over several lines
        bool readable = false; // the name could be read
    };
    struct BlockReader {
        // Takes the next entry off the front of the block; false when none is left.
        bool (*next)(std::string_view& block, Entry& entry) = nullptr;
        // The value an entry's data holds; false when it cannot be read.
        bool (*value)(std::string_view data, RegistryValue& value) = nullptr;
    };

    RegistryTree() = default;
    // Blocks added later are views into `text`, which the tree keeps.
    RegistryTree(std::shared_ptr<const std::string> text, BlockReader reader) : m_text(std::move(text)), m_reader(reader) {}

    // Names one key of the tree for adding blocks without looking it up again.
    class KeyHandle {
        friend class RegistryTree;
        Node* m_node = nullptr;
    };

    // Key paths are "\"-separated components without empty ones ("Software\Valve").
    // Adds the key and its ancestors when missing.
    KeyHandle add_key(std::string_view key);
    // Adds the key when missing; a value of the same name is replaced.
    void set_value(std::string_view key, std::string name, RegistryValue value);
    void add_block(KeyHandle key, std::string_view block_in_text) { key.m_node->blocks.push_back(block_in_text); }

    bool has_key(std::string_view key) const;
    // Direct subkey names in the order they were added; null for a missing key.
    const std::vector<std::string>* subkeys(std::string_view key) const;
    // The values set, then those of the blocks, in order; a later one of the same name
    // replaces an earlier one, one that cannot be read is left out. Only the named
    // ones (ASCII case ignored) when names are given. Empty for a missing key.
    RegistryValues values(std::string_view key, const std::vector<std::string>& names = {}) const;

private:
    struct Node {
        std::vector<std::string> children;
        RegistryValues values;
        std::vector<std::string_view> blocks;
    };
    Node& node(std::string_view key);
    const Node* find(std::string_view key) const;

    // Paths hashed and compared without ASCII case, looked up without a copy.
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string, Node, FoldedHash, FoldedEqual> m_nodes; // "" is the root
    std::shared_ptr<const std::string> m_text;
    BlockReader m_reader;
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
// Adds the values of `key` whose names `values` lacks, the first tree winning; only
// the named ones when names are given.
void merge_overlay_values(const OverlayTrees&, std::string_view key, RegistryValues& values,
    const std::vector<std::string>& names = {});

// The same store with every overlay read once, now: for a caller that makes many
// reads in one go (a scan) and should not parse the sources again for each.
RegistryStore with_overlays_read_once(const RegistryStore&);

} // namespace vendelo::platform
