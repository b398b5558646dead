/*
 * Keeps credentials in a map keyed by target, under one mutex that every method holds for its
 * whole run. Lookups hand out copies, which stay valid after the lock is released and the item is
 * replaced or removed. Injected failures are tested before the map is touched, so a failing call
 * leaves the items unchanged.
 */
#include "platform/credential_store.h"

namespace vendelo::platform {

Result<std::optional<std::vector<std::uint8_t>>> MemoryCredentialStore::read_secret(std::string_view target)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return Error(*m_failure);
    auto it = m_items.find(target);
    if (it == m_items.end())
        return std::optional<std::vector<std::uint8_t>>();
    return std::optional(it->second.secret);
}

std::optional<Credential> MemoryCredentialStore::item(std::string_view target)
{
    std::lock_guard lock(m_mutex);
    // The injected failures are not consulted here, so a test can still see what is stored while
    // the store fails.
    auto it = m_items.find(target);
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

Status MemoryCredentialStore::write(const Credential& credential)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return Error(*m_failure);
    // Comes second, so when both texts are set a write reports the general one.
    if (m_write_failure)
        return Error(*m_write_failure);
    m_items.insert_or_assign(credential.target, credential);
    return {};
}

Status MemoryCredentialStore::remove(std::string_view target)
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        return Error(*m_failure);
    auto it = m_items.find(target);
    if (it == m_items.end())
        return Error("no such credential");
    m_items.erase(it);
    return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> text)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(text);
}

void MemoryCredentialStore::fail_writes_with(std::optional<std::string> text)
{
    std::lock_guard lock(m_mutex);
    m_write_failure = std::move(text);
}

} // namespace vendelo::platform
