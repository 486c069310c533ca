// The Custom Properties dialog opened as the host opens it: the plug-in
// installed in a host folder of its own (drive D:), a temporary folder of
// its own (TMP), a host window, and a script of the user's actions.
#pragma once

#include "../plugin/driver_fixture.h"

#include <mfc_script.h>

#include <string>

class CustomDialogTest : public DriverFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Applies host configuration lines (tools/plothost/config_store.h); items
    // take any value of either kind as written.
    void configure_host(const std::string& lines);
    // Plays the script on the dialog; what CustomConfigure answered.
    bool run(const std::string& script);

    long item_long(const wchar_t* name) const;
    bool item_bool(const wchar_t* name) const;
    bool has_item(const wchar_t* name) const;
    // Every item as "name=value" lines, to compare before and after.
    std::string all_items() const;

    // Unix path of a file in the temporary folder, and its bytes.
    std::string temp_file(const std::string& name) const;
    std::string working_file() const;
    void write_working_file(const std::string& text) const;

    // The last recorded state of a dialog template; one control of it.
    mfc::DialogState last_state(unsigned template_id) const;
    // The first dialog recorded, and the first event; when there is none,
    // a failure and an empty one.
    static mfc::DialogState first_state();
    static std::string first_event();
    static mfc::ControlState control(const mfc::DialogState& state, int id);

    HWND window = nullptr;
};

// The bytes of a file ("" when it cannot be read).
std::string file_bytes(const std::string& path);

// The canonical text of a definition file, written here from the format:
// values(block) gives the ten values of block 2 x (NN - 1) + section.
std::string canonical_text(int (*values)(int block, int element));
// The values of the default file (the paper-setting defaults table).
int default_value(int block, int element);
