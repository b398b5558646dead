#include "platform/registry_tree.h"

#include <unordered_set>

namespace vendelo::platform {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = fold(c);
    return out;
}

// The trees as read once, served on every later read.
class ReadOnce : public RegistryOverlay {
public:
    explicit ReadOnce(const RegistryOverlay& source)
        : m_user(source.read(Hive::CurrentUser))
        , m_machine(source.read(Hive::LocalMachine))
    {
    }
    std::shared_ptr<const RegistryTree> read(Hive hive) const override { return hive == Hive::CurrentUser ? m_user : m_machine; }

private:
    std::shared_ptr<const RegistryTree> m_user;
    std::shared_ptr<const RegistryTree> m_machine;
};

} // namespace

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

RegistryTree::Node& RegistryTree::node(std::string_view key)
{
    std::string path = folded(key);
    auto found = m_nodes.find(path);
    if (found != m_nodes.end())
        return found->second;
    if (key.empty())
        return m_nodes[std::string()];
    // Create the missing ancestors first, from the nearest existing one down.
    size_t cut = key.rfind('\\');
    Node& parent = cut == std::string_view::npos ? node(std::string_view()) : node(key.substr(0, cut));
    parent.children.emplace_back(cut == std::string_view::npos ? key : key.substr(cut + 1));
    return m_nodes[std::move(path)];
}

const RegistryTree::Node* RegistryTree::find(std::string_view key) const
{
    auto found = m_nodes.find(folded(key));
    return found == m_nodes.end() ? nullptr : &found->second;
}

void RegistryTree::add_key(std::string_view key) { node(key); }

void RegistryTree::set_value(std::string_view key, std::string name, RegistryValue value)
{
    Node& n = node(key);
    std::string wanted = folded(name);
    for (auto& [have, old] : n.values) {
        if (have.size() == name.size() && folded(have) == wanted) {
            have = std::move(name);
            old = std::move(value);
            return;
        }
    }
    n.values.emplace_back(std::move(name), std::move(value));
}

bool RegistryTree::has_key(std::string_view key) const { return find(key) != nullptr; }

const std::vector<std::string>* RegistryTree::subkeys(std::string_view key) const
{
    const Node* n = find(key);
    return n ? &n->children : nullptr;
}

const RegistryValues* RegistryTree::values(std::string_view key) const
{
    const Node* n = find(key);
    return n ? &n->values : nullptr;
}

OverlayTrees read_overlays(const std::vector<std::shared_ptr<const RegistryOverlay>>& overlays, Hive hive)
{
    OverlayTrees trees;
    for (const auto& overlay : overlays) {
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
    if (trees.empty())
        return;
    std::unordered_set<std::string> seen;
    for (const auto& name : names)
        seen.insert(folded(name));
    for (const auto& tree : trees) {
        if (const auto* children = tree->subkeys(key)) {
            for (const auto& child : *children) {
                if (seen.insert(folded(child)).second)
                    names.push_back(child);
            }
        }
    }
}

void merge_overlay_values(const OverlayTrees& trees, std::string_view key, RegistryValues& values)
{
    if (trees.empty())
        return;
    std::unordered_set<std::string> seen;
    for (const auto& value : values)
        seen.insert(folded(value.first));
    for (const auto& tree : trees) {
        if (const auto* more = tree->values(key)) {
            for (const auto& value : *more) {
                if (seen.insert(folded(value.first)).second)
                    values.push_back(value);
            }
        }
    }
}

RegistryStore with_overlays_read_once(const RegistryStore& store)
{
    RegistryStore copy(store.directory());
    for (const auto& overlay : store.overlays())
        copy.add_overlay(std::make_shared<ReadOnce>(*overlay));
    return copy;
}

} // namespace vendelo::platform
