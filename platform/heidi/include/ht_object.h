// Base of host objects, the shared reference pool and the counted pointer.
//
// Host objects are counted through one process-wide pool (SPMP) rather than
// through a field of their own, so any object of a class with a virtual
// destructor can be shared between the host and a plug-in. The last counted
// pointer to go deletes the object through its virtual destructor.
#pragma once

#include <cstddef>

class HT_Object {
public:
    HT_Object();
    HT_Object(const HT_Object&);
    HT_Object& operator=(const HT_Object&) = default;
    virtual ~HT_Object();

    // Objects of classes derived from HT_Object now alive in the process.
    static long live_count();
};

class HT_Shared_Pool {
public:
    // Keys are the most-derived addresses of the objects.
    void add_ref(const void* object);
    // Returns the references left; 0 means the caller deletes the object.
    // Releasing an object the pool does not know answers 0.
    long release(const void* object);
    long ref_count(const void* object) const;
    // Objects with at least one reference.
    std::size_t size() const;
};

HT_Shared_Pool* SPMP();

template <class T>
class HT_Smart_Pointer {
public:
    HT_Smart_Pointer() = default;
    HT_Smart_Pointer(std::nullptr_t) {}
    // Takes a reference to p (the first one when p is new).
    HT_Smart_Pointer(T* p) : m_p(p) { acquire(); }
    HT_Smart_Pointer(const HT_Smart_Pointer& o) : m_p(o.m_p) { acquire(); }
    HT_Smart_Pointer(HT_Smart_Pointer&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U>
    HT_Smart_Pointer(const HT_Smart_Pointer<U>& o) : m_p(o.get())
    {
        acquire();
    }
    ~HT_Smart_Pointer() { drop(); }

    HT_Smart_Pointer& operator=(HT_Smart_Pointer o) noexcept
    {
        T* p = m_p;
        m_p = o.m_p;
        o.m_p = p;
        return *this;
    }

    void reset()
    {
        drop();
        m_p = nullptr;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator!() const { return m_p == nullptr; }

private:
    void acquire() const
    {
        if (m_p)
            SPMP()->add_ref(dynamic_cast<const void*>(m_p));
    }
    void drop()
    {
        if (m_p && SPMP()->release(dynamic_cast<const void*>(m_p)) == 0)
            delete m_p;
    }

    T* m_p = nullptr;
};

// Counted pointer cast from a base to a derived host class; null when the
// object is not of that class.
template <class T, class U>
HT_Smart_Pointer<T> HT_dynamic_pointer_cast(const HT_Smart_Pointer<U>& p)
{
    return HT_Smart_Pointer<T>(dynamic_cast<T*>(p.get()));
}
