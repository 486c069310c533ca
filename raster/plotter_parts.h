// What the capabilities and configuration constructors share: a temporary
// class factory that creates their empty parts, the allocation error for a
// part it cannot create, and the hand-over of the parts to their setters,
// where a host error passing through gets the constructor's name in its
// trace.
#pragma once

#include "errors.h"
#include "rasterpldef.h"

#include <memory>
#include <new>

class Plotter_Part_Maker {
public:
    // `location` is the constructor's name; `factory_location` the place a
    // factory that cannot be made is reported from.
    Plotter_Part_Maker(const wchar_t* location, const wchar_t* factory_location, const wchar_t* revision)
        : m_location(location),
          m_revision(revision),
          m_cf(created_or_raise(new (std::nothrow) HT_RASTER_Plotter_Class_Factory, factory_location, L"pCF", revision))
    {
    }

    template <class Part>
    std::unique_ptr<Part> create(Part* (HT_Plotter_Class_Factory::*creator)() const, const wchar_t* name) const
    {
        return created_or_raise((m_cf.get()->*creator)(), m_location, name, m_revision);
    }

    // The setters copy the parts; the parts and then the factory go with
    // the caller's scope on every path.
    template <class Setters>
    void hand_over(Setters set) const
    {
        try {
            set();
        } catch (HT_Exception& e) {
            e.add_trace(m_location);
            throw;
        }
    }

private:
    const wchar_t* m_location;
    const wchar_t* m_revision;
    std::unique_ptr<HT_RASTER_Plotter_Class_Factory> m_cf;
};
