// Live-object count and the shared reference pool.
#include "ht_object.h"

#include <atomic>
#include <unordered_map>

namespace {
// Constructions, copies included, minus destructions; atomic so objects made and destroyed
// concurrently still count right.
std::atomic<long> g_live{0};

std::unordered_map<const void*, long>& pool()
{
    // A function-local static exists from its first use, whatever order other statics call into
    // the pool.
    static std::unordered_map<const void*, long> refs;
    return refs;
}
}

HT_Object::HT_Object() { ++g_live; }
HT_Object::HT_Object(const HT_Object&) { ++g_live; }
HT_Object::~HT_Object() { --g_live; }
long HT_Object::live_count() { return g_live; }

void HT_Shared_Pool::add_ref(const void* object)
{
    // Null is never entered, so ref_count(nullptr) stays 0.
    if (object)
        ++pool()[object];
}

// An object not in the pool gives 0 and changes nothing; an entry is erased once its count reaches
// 0, so size() counts only referenced objects.
long HT_Shared_Pool::release(const void* object)
{
    auto it = pool().find(object);
    if (it == pool().end())
        return 0;
    long left = --it->second;
    if (left <= 0) {
        pool().erase(it);
        return 0;
    }
    return left;
}

long HT_Shared_Pool::ref_count(const void* object) const
{
    auto it = pool().find(object);
    return it == pool().end() ? 0 : it->second;
}

std::size_t HT_Shared_Pool::size() const { return pool().size(); }

HT_Shared_Pool* SPMP()
{
    static HT_Shared_Pool the_pool;
    return &the_pool;
}
