// What the capabilities loader takes from a description tree, as plain
// values: read and checked in full before any host object changes, so a
// malformed section leaves the definition as it was.
#pragma once

#include "pm_description.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace pm {

struct Res_Color_Mem_Entry {
    std::wstring name;
    int color_system = 0;
    int colors = 0;
    std::vector<std::pair<float, float>> resolutions;
};

struct Media_Size {
    std::wstring name;
    // Sizes with a sheet carry a media description of the same name.
    bool described = false;
    int units = 1;
    float width = 0, height = 0;
    float area[4] = {0, 0, 0, 0};  // x0, x1, y0, y1
};

struct Custom_Range {
    std::wstring name;
    LONG low = 0, high = 0;
};

struct Custom_Value {
    std::wstring name;
    bool is_boolean = false;
    LONG value = 0;
};

// A section absent from the file has its `present` flag false.
struct Caps_Description {
    struct {
        bool present = false;
        std::vector<Res_Color_Mem_Entry> entries;
    } rcm;
    struct {
        bool present = false;
        std::vector<std::wstring> sources;
        std::vector<Media_Size> sizes;
        int default_size = -1;  // index in sizes, or -1
    } media;
    struct {
        bool present = false;
        std::vector<std::wstring> ports;
    } io;
    struct {
        bool present = false;
        std::vector<Custom_Range> ranges;
    } custom;

    struct {
        bool present = false;
        int entry = 0;       // index in rcm.entries
        int resolution = 0;  // index in that entry's resolutions
    } rcm_config;
    struct {
        bool present = false;
        std::wstring source;
        int size = 0;  // index in media.sizes
        // From the size's description, else from the default one.
        float area[4] = {0, 0, 0, 0};
    } media_config;
    struct {
        bool present = false;
        std::wstring port;
    } io_config;
    struct {
        bool present = false;
        std::vector<Custom_Value> values;
    } custom_config;
};

// Reads the "Capabilities" and "Configuration" nodes under root; false when
// either is missing or any part of them is malformed, with the line and key
// of the first problem in error when one is given.
bool read_caps_description(const Node& root, Caps_Description& out, Parse_Error* error = nullptr);

}
