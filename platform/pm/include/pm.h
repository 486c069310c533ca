// The host's plot-model library: loads driver description files into one
// tree of nodes and properties, walks and reads it by backslash path, and
// fills a plotter definition's capabilities and configuration from the
// driver's description file (the format is in docs/drc-format.md).
//
// Failures of load() are thrown as a pointer to a new HT_Error, which the
// catcher owns and deletes.
#pragma once

#include "ht_exception.h"
#include "ht_object.h"
#include "ht_string.h"
#include "plotcfg.h"
#include "pm_description.h"

#include <string>
#include <utility>
#include <vector>

// Walks the direct children of one node, in file order. It holds its own
// copy of the names, so it stays valid after the object it came from.
class PM_Iterator {
public:
    explicit PM_Iterator(std::vector<std::pair<HT_String, int>> entries);
    virtual ~PM_Iterator();
    // False at the end; type: pm::node_type_node (1) or pm::node_type_link (3).
    bool nextNode(HT_String& name, int& type);

private:
    std::vector<std::pair<HT_String, int>> m_entries;
    std::size_t m_next = 0;
};

class PM_Object : public HT_Object {
public:
    // The only description file type this library reads.
    static const int driver_description = 5;

    // The host hands its error handler; this library reports by exception.
    explicit PM_Object(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~PM_Object() override;

    // Loads a description file (Windows path) of file_type 5 under the node
    // at path root ("\\" = the root; null means the root too). The file's
    // top-level nodes and properties join that node, replacing any of the
    // same name. Throws new HT_Error (location "PM_Object::load") for a
    // missing file, a syntax error (its line in the detail), a wrong type
    // or a root that names no node; the tree is then unchanged.
    void load(const wchar_t* path, int file_type, const wchar_t* root);

    // Iterator over the children of the node at path; null when there is no
    // such node or depth is not 1 (only direct children are walked). The
    // caller deletes it.
    PM_Iterator* newIterator(const wchar_t* path, int depth);

    // Size in bytes of the property's text as wide characters including the
    // terminator, (length + 1) * sizeof(wchar_t); -1 when there is no such
    // property or item. index -1: the whole value; index i >= 0: its item i
    // (the i-th word of a bare list; item 0 of a quoted text is the text).
    long getPropertySize(const wchar_t* path, int index);

    // Copies at most `bytes` bytes of the text, whole wchar_t only, with the
    // terminator when it fits. False when the property or item is missing,
    // bytes < 0, or a null buffer should receive characters.
    bool GetProperty(const wchar_t* path, wchar_t* buffer, long bytes, int index);

    // The loaded tree, for readers inside the host libraries.
    const pm::Node& tree() const { return m_root; }

private:
    const std::wstring* property_text(const wchar_t* path, int index) const;

    pm::Node m_root;
};

// Splits a compound text "first|second" at its single '|': false (and both
// parts untouched) when the text is null or has no '|' or more than one.
// Parts may be empty.
bool extract_compound_str_ex(const wchar_t* compound, HT_String& first, HT_String& second);

// The host's capabilities loader for drivers with a description file: the
// file lies in the driver's folder, in the host's language folder, and has
// the driver module's base name with the extension ".DRC".
class PM_DRC_Caps_Loader : public HT_Caps_Loader {
public:
    PM_DRC_Caps_Loader();
    explicit PM_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~PM_DRC_Caps_Loader() override;

    // Fills the definition's plotter capabilities and configuration from
    // the file's "Capabilities" and "Configuration" nodes. False, with the
    // definition untouched, when the file cannot be loaded or a section is
    // malformed; host exceptions of the definition pass through.
    // Load_Replace starts each component afresh; Load_Merge adds entries of
    // new names and overrides those of known names and the selections.
    bool Load(HT_Smart_Pointer<HT_Plotter_Definition> definition, Load_Policy policy) override;

private:
    HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
};
