// One plothost command run in process the way main runs it: the installed
// driver loaded afresh, the saved configuration applied, then the command;
// and the folder of a test that runs them.
#pragma once

#include "commands.h"
#include "config_store.h"

#include <hcreg.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

// The command named by args[0] (info, set, configure, status or plot) with
// the arguments after it; `after` sees the definition once the command is
// done. -1, and a test failure, when the driver or the configuration
// cannot be had.
inline int run_plothost(const std::string& config, const std::vector<std::string>& args,
                        const std::function<void(HT_Plotter_Definition&)>& after = nullptr)
{
    DriverHost host;
    if (!host.load_module(win32::windows_path(VELKO_TEST_DELIVERABLE)) || !host.create_definition()) {
        ADD_FAILURE() << host.error();
        return -1;
    }
    std::string error;
    if (!load_configuration(config, *host.definition(), error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    CommandContext context{host, config, std::vector<std::string>(args.begin() + 1, args.end())};
    const std::string& name = args[0];
    const int rc = name == "set"         ? run_set(context)
                   : name == "info"      ? run_info(context)
                   : name == "configure" ? run_configure(context)
                   : name == "status"    ? run_status(context)
                                         : run_plot(context);
    if (after)
        after(*host.definition());
    return rc;
}

// The same, with what it said on standard error.
inline int run_plothost_said(const std::string& config, const std::vector<std::string>& args, std::string& said)
{
    ::testing::internal::CaptureStderr();
    const int rc = run_plothost(config, args);
    said = ::testing::internal::GetCapturedStderr();
    return rc;
}

// A folder of a test's own under the system's temporary folder, whose tmp/
// is the temporary folder that plothost and the driver see (TMP, and
// TMPDIR where asked), with the host's language en-US. remove() gives back
// the environment and the working folder and removes the folder.
class Host_Test_Folder {
public:
    // False, and a test failure, when the folder cannot be made.
    bool make(const std::string& name, bool set_tmpdir = false)
    {
        std::string templ = (std::filesystem::temp_directory_path() / ("velko-" + name + "-XXXXXX")).string();
        if (!mkdtemp(&templ[0])) {
            ADD_FAILURE() << "no folder " << templ;
            return false;
        }
        m_root = templ;
        std::filesystem::create_directories(tmp());
        setenv("TMP", tmp().c_str(), 1);
        if (set_tmpdir) {
            const char* tmpdir = std::getenv("TMPDIR");
            m_tmpdir_set = true;
            m_had_tmpdir = tmpdir != nullptr;
            m_tmpdir = tmpdir ? tmpdir : "";
            setenv("TMPDIR", tmp().c_str(), 1);
        }
        hcreg::set_language(L"en-US");
        return true;
    }
    // The working folder until remove().
    void enter()
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root);
    }
    void remove()
    {
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous);
        unsetenv("TMP");
        if (m_tmpdir_set && m_had_tmpdir)
            setenv("TMPDIR", m_tmpdir.c_str(), 1);
        else if (m_tmpdir_set)
            unsetenv("TMPDIR");
        std::error_code ec;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ec);
    }

    const std::string& root() const { return m_root; }
    std::string tmp() const { return m_root + "/tmp"; }

private:
    std::string m_root, m_tmpdir;
    std::filesystem::path m_previous;
    bool m_tmpdir_set = false, m_had_tmpdir = false;
};
