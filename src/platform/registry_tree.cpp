/*
 * Holds a hive as a map from full key path, compared without ASCII case, to a node, and merges
 * such trees behind what a store already found. Making a node also makes its ancestors and records
 * its name in the parent, so listing subkeys takes one lookup. Values set directly lie in the
 * node, while others stay in blocks that a reader decodes when values are requested. The merge
 * helpers favour what the caller already has, then earlier trees over later ones.
 */
#include "platform/registry_tree.h"

#include "util/text.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace vendelo::platform {

namespace {

// The trees as read once, served on every later read.
class ReadOnce : public RegistryOverlay {
public:
    // Both hives are read here, so the source is not needed afterwards. A null tree is kept as
    // null, and read_overlays passes over it.
    explicit ReadOnce(const RegistryOverlay& source)
        : m_user(source.read(Hive::CurrentUser)), m_machine(source.read(Hive::LocalMachine))
    {
    }
    std::shared_ptr<const RegistryTree> read(Hive hive) const override { return hive == Hive::CurrentUser ? m_user : m_machine; }

private:
    std::shared_ptr<const RegistryTree> m_user;
    std::shared_ptr<const RegistryTree> m_machine;
};

} // namespace

// Empty components are dropped, so `\SOFTWARE\\Valve\` becomes `SOFTWARE\Valve`; case is kept.
std::string clean_registry_key(std::string_view key)
{
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t end = key.find('\\', i);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > i) {
            if (!out.empty())
                out += '\\';
            out.append(key.substr(i, end - i));
        }
        i = end + 1;
    }
    return out;
}

// Has to fold case just as FoldedEqual does, or a lookup would miss keys spelled in another case.
// Works in steps of eight bytes: a 20-byte path takes three rounds, at offsets 0, 8 and 16.
size_t RegistryTree::FoldedHash::operator()(std::string_view path) const
{
    std::uint64_t hash = path.size();
    for (size_t i = 0; i < path.size(); i += 8) {
        hash = (hash ^ text::ascii_lower_word(path, i)) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    }
    return hash;
}

bool RegistryTree::FoldedEqual::operator()(std::string_view a, std::string_view b) const { return text::equals_ignoring_ascii_case(a, b); }

RegistryTree::Node& RegistryTree::node(std::string_view key)
{
    auto found = m_nodes.find(key);
    if (found != m_nodes.end())
        return found->second;
    if (key.empty())
        return m_nodes[std::string()];
    // Create the missing ancestors first, from the nearest existing one down.
    size_t cut = key.rfind('\\');
    // The recursion stops at an existing key or the root. In an empty tree `SOFTWARE\Valve\Steam`
    // makes the root, `SOFTWARE`, `SOFTWARE\Valve` and then itself.
    Node& parent = cut == std::string_view::npos ? node(std::string_view()) : node(key.substr(0, cut));
    // Reached only for a key not yet in the map, so a child is listed once, in the spelling first
    // used.
    parent.children.emplace_back(cut == std::string_view::npos ? key : key.substr(cut + 1));
    return m_nodes.emplace(std::string(key), Node()).first->second;
}

const RegistryTree::Node* RegistryTree::find(std::string_view key) const
{
    auto found = m_nodes.find(key);
    return found == m_nodes.end() ? nullptr : &found->second;
}

// The handle points at a node inside this tree and must not outlive it.
RegistryTree::KeyHandle RegistryTree::add_key(std::string_view key)
{
    KeyHandle handle;
    handle.m_node = &node(key);
    return handle;
}

namespace {

// A later value replaces an earlier one of the same name and brings its own spelling, but keeps
// the earlier position.
void put_value(RegistryValues& values, std::string name, RegistryValue value)
{
    for (auto& [have, old] : values) {
        if (text::equals_ignoring_ascii_case(have, name)) {
            have = std::move(name);
            old = std::move(value);
            return;
        }
    }
    values.emplace_back(std::move(name), std::move(value));
}

} // namespace

void RegistryTree::set_value(std::string_view key, std::string name, RegistryValue value)
{
    put_value(node(key).values, std::move(name), std::move(value));
}

bool RegistryTree::has_key(std::string_view key) const { return find(key) != nullptr; }

const std::vector<std::string>* RegistryTree::subkeys(std::string_view key) const
{
    const Node* n = find(key);
    return n ? &n->children : nullptr;
}

namespace {

bool named(const std::vector<std::string>& names, std::string_view name)
{
    if (names.empty())
        return true;
    for (const auto& n : names) {
        if (text::equals_ignoring_ascii_case(n, name))
            return true;
    }
    return false;
}

} // namespace

RegistryValues RegistryTree::values(std::string_view key, const std::vector<std::string>& names) const
{
    const Node* n = find(key);
    if (!n)
        return {};
    RegistryValues out;
    out.reserve(names.empty() ? n->values.size() + 8 : names.size());
    for (const auto& value : n->values) {
        if (named(names, value.first))
            out.push_back(value);
    }
    // Blocks need both reader functions; without them only the values set directly are returned.
    if (!m_reader.next || !m_reader.value)
        return out;
    Entry entry;
    for (auto block : n->blocks) {
        while (m_reader.next(block, entry)) {
            RegistryValue value;
            // The name filter runs before decoding, so unwanted data is never decoded. Through
            // put_value the last readable entry of a name wins, also over a value set directly.
            if (entry.readable && named(names, entry.name) && m_reader.value(entry.data, value))
                put_value(out, std::string(entry.name), std::move(value));
        }
    }
    return out;
}

OverlayTrees read_overlays(const std::vector<std::shared_ptr<const RegistryOverlay>>& overlays, Hive hive)
{
    OverlayTrees trees;
    for (const auto& overlay : overlays) {
        // Null trees are left out here, which lets the other helpers dereference every tree
        // unchecked.
        if (auto tree = overlay->read(hive))
            trees.push_back(std::move(tree));
    }
    return trees;
}

bool overlays_have_key(const OverlayTrees& trees, std::string_view key)
{
    for (const auto& tree : trees) {
        if (tree->has_key(key))
            return true;
    }
    return false;
}

void merge_overlay_subkeys(const OverlayTrees& trees, std::string_view key, std::vector<std::string>& names)
{
    std::unordered_set<std::string> seen;
    bool first = true;
    for (const auto& tree : trees) {
        const auto* children = tree->subkeys(key);
        if (!children)
            continue;
        // The copied list needs no duplicate check, because a tree lists each child once.
        if (first && names.empty()) { // the common case: nothing to merge with
            names = *children;
            first = false;
            continue;
        }
        // Filled only when there is something to merge, from all names so far, including those
        // copied from an earlier tree. Lower-case copies make the comparison ignore ASCII case,
        // while names keeps the first spelling.
        if (seen.empty()) {
            for (const auto& name : names)
                seen.insert(text::to_ascii_lower(name));
        }
        first = false;
        for (const auto& child : *children) {
            if (seen.insert(text::to_ascii_lower(child)).second)
                names.push_back(child);
        }
    }
}

void merge_overlay_values(const OverlayTrees& trees, std::string_view key, RegistryValues& values,
    const std::vector<std::string>& names)
{
    for (const auto& tree : trees) {
        RegistryValues more = tree->values(key, names);
        if (values.empty()) {
            values = std::move(more);
            continue;
        }
        // Fixed before this tree adds anything, so its values are compared with those of earlier
        // sources and not with each other.
        size_t had = values.size(); // a key holds few values: compare them one by one
        for (auto& value : more) {
            bool seen = false;
            for (size_t i = 0; i < had && !seen; ++i)
                seen = text::equals_ignoring_ascii_case(values[i].first, value.first);
            if (!seen)
                values.push_back(std::move(value));
        }
    }
}

// Overlay contents are frozen at the time of this call, while the copy still reads the hive
// documents anew each time.
RegistryStore with_overlays_read_once(const RegistryStore& store)
{
    RegistryStore copy(store.directory());
    for (const auto& overlay : store.overlays())
        copy.add_overlay(std::make_shared<ReadOnce>(*overlay));
    return copy;
}

} // namespace vendelo::platform
