/*
 * Opens an image, runs the launcher's naming and depth rules over its tree and turns the findings
 * into messages. An image that cannot be read, a set of problem paths and a missing installer all
 * go through one helper, which picks warning or failure by must_install. The result therefore says
 * whether the caller may go on, not whether the image had problems.
 */
#include "tools/ciso/install_report.h"

#include "tools/ciso/container_files.h"
#include "tools/ciso/install_rules.h"
#include "tools/ciso/media_tree.h"

namespace {

// A failure of bundle; a warning of pack, whose container may serve other uses.
bool report(CisoContext& context, const std::string& what, bool must_install,
            const std::string& message) {
    if (!must_install) {
        context.warn(what, message);
        return true;
    }
    context.fail(what, message + "; nothing written");
    return false;
}

}  // namespace

bool install_report(CisoContext& context, const std::u16string& media_path, const std::string& what,
                    bool must_install, const std::string& run_exe) {
    ref_t<IsoFs::Media> media;
    err_t error = media_open(media_path, &media);
    InstallCheck check;
    // The check dereferences the media, which stays null when the image could not be opened.
    if (error == err::success) error = install_check(*media.get(), run_exe, &check);
    if (error != err::success)
        return report(context, what, must_install,
                      read_failure(media_path, error, "cannot read the image's files") + " " +
                          error_message(error));
    for (const InstallProblem& problem : check.problems)
        context.warn(what, problem.path + ": " + problem.problem);
    // The paths have their own warnings by now; this adds one verdict for them all. As a warning
    // it returns true, so the test for the installer below still takes place.
    if (!check.problems.empty()) {
        const std::string paths = count_text(check.problems.size(), "path", "paths");
        if (!report(context, what, must_install,
                    "the launcher cannot install the " + paths + " above"))
            return false;
    }
    if (!run_exe.empty() && !check.run_exe_found)
        return report(context, what, must_install,
                      "no file '" + run_exe +
                          "' in the image's root for the launcher to run (--run-exe names it)");
    return true;
}
