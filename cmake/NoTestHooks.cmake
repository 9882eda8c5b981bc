# cmake -DNM=<nm> -DFILES=<file;file...> -P NoTestHooks.cmake
# Fails, naming the file and the symbol, when a program or library holds anything of a test
# build: the host-file module's faults and counters (platform/host/testsupport/HostFaults.h), the
# catalogue's save faults (CatalogueFaults.h), the picture input's hooks (PictureHooks.h), the
# trash search's limits (TrashLimit.h), the drive table's test API, retouch's filter watch, the
# scripted stand-ins of the interfaces (message box, folder picker, file dialog, input box,
# printers, scanner control), and any name made the way these are (…ForTests, FailNext…,
# Simulate…, Scripted…, …_test::). Both symbol tables are read, the full one
# (nm -C) and the dynamic one (nm -C -D), so neither a local symbol nor an export slips through.
cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT FILES)
  message(FATAL_ERROR "NoTestHooks: NM and FILES are required")
endif()
set(hook_names
  # The host-file module's test build.
  "FailNextSave|SimulateCrossDevice|SimulateReadOnlyFolder|SimulateNoRenameFlags|platform::host::faults::|platform::host::SaveStep|platform::host::SyncCount\\(|platform::host::ChangedFolderCount\\("
  # The catalogue's, the picture input's, the trash search's and the drive table's.
  "|FailCommitAtRename|FailNextDataBaseWrite|FailNextBackupWrite|FailNextReduction|iconread_test::|picio_test::"
  "|LimitTrash[A-Za-z]*ForTests|TrashSearchLimit|DriveTable::MapTestDrive|DriveTable::UnmapTestDrive|DriveTable::UnmapAllTestDrives"
  "|DriveTable::SetTestDeviceGone|DriveTable::ProbeCount|DriveTable::ResetProbeCounts|retouch_test::WatchFilterCalls"
  # The scripted stand-ins of the interfaces tests answer through.
  "|ScriptedMessageBox|ScriptedFolderPicker|ScriptedFileDialog|ScriptedInputBox|ScriptedPrinter|ScriptedTwainCtrl"
  # Names made the way test hooks are.
  "|ForTests|FailNext|Simulate[A-Z]|Scripted[A-Z]|[A-Za-z]_test::")
string(JOIN "" hook_names ${hook_names})
set(found "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "NoTestHooks: ${file} is not built")
  endif()
  foreach(table "" "-D")
    execute_process(COMMAND ${NM} -C ${table} "${file}"
                    OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "NoTestHooks: ${NM} -C ${table} ${file} failed: ${err}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
      if(line MATCHES "${hook_names}")
        list(APPEND found "${file} (nm -C ${table}): ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "Test hooks in a shipped file:\n  ${found}")
endif()
message(STATUS "No test hook in: ${FILES}")
