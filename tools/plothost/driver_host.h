// Loads the driver the way the CAD host does: the module (with its resource
// module), the exported class factory, the plotter definition and the
// capabilities loader.
#pragma once

#include <plotcfg.h>

#include <string>
#include <vector>

class DriverHost {
public:
    DriverHost() = default;
    ~DriverHost();
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    // Drops the definition and the factory and frees the module.
    void unload();
    // Loads the module at the Windows path; false with a message in error().
    bool load_module(const std::wstring& path);
    // What is wrong when no file stands at the driver's path, else empty.
    static std::string missing_module(const std::wstring& path);
    // Constructs the factory through its exported constructor.
    bool construct_factory();
    // Constructs the factory when that has not been done, creates the
    // definition and runs the capabilities loader; host errors become
    // error().
    bool create_definition();

    HT_Plotter_Class_Factory* factory() const { return m_factory; }
    HT_Smart_Pointer<HT_Plotter_Definition> definition() const { return m_definition; }
    HT_Smart_Pointer<HT_Error_Handler> error_handler() const { return m_error_handler; }
    HMODULE module() const { return m_module; }
    const std::string& error() const { return m_error; }

    // The files loading the driver read, as file-system paths: the module,
    // its resource module and its description file, each with the words
    // that name it ("the driver module"); none before a module is loaded.
    struct File_Read {
        std::string path, what;
    };
    std::vector<File_Read> files_read() const;

private:
    // Replaces error() by what is wrong with the driver's description file,
    // when something is.
    void explain_description_file();

    HMODULE m_module = nullptr;
    HT_Plotter_Class_Factory* m_factory = nullptr;
    HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
    HT_Smart_Pointer<HT_Plotter_Definition> m_definition;
    std::string m_error;
};

// UTF-8 for the terminal.
std::string utf8(const std::wstring& text);
std::wstring widen(const std::string& text);

// The Windows path of the host program's folder, with its final backslash:
// where the driver, the configuration and the printer list lie by default.
std::wstring program_folder();
