#pragma once

// Prompts for the editors' tests: every message is recorded, questions are
// answered from a list, input boxes and file dialogs from lists, and modal
// windows are handed to a callback instead of waiting for a click.

#include "platform/share.h"
#include "ui/recordingprompts.h"

namespace ktv::barstation::test {

using RecordingEditorPrompts = ui::RecordingPrompts;

/**
 * Once per editor test program: publishing a share runs nothing, and a box
 * shown while no test has prompts of its own is answered yes.
 */
inline void prepare_editor_test_program()
{
    platform::set_share_runner([](const QString &, const QStringList &) { return 0; });
    static ui::RecordingPrompts outside_a_test;
}

}  // namespace ktv::barstation::test
