# Files compiled on their own in the unity build: each defines, in its own translation unit, a
# helper or a name that another file of its target defines too (or that a Qt keyword macro
# would take), so the two cannot share one.
set(KAVREL_UNITY_ALONE
  catalogue/codec/RecordCodec.cpp
  catalogue/database/modDataBase.cpp
  catalogue/seams/MainWindowSeams.cpp
  catalogue/seams/PicInfoSeams.cpp
  catalogue/seams/VolumeSeams.cpp
  catalogue/tables/modAlbumCtrl.cpp
  catalogue/tables/modFileListCtrl.cpp
  catalogue/tables/modFolderCtrl.cpp
  catalogue/tables/modKeyWordCtrl.cpp
  catalogue/tests/modDataBaseLoadTest.cpp
  catalogue/tests/modKeyWordCtrlTest.cpp
  common/FormSettingsLink.cpp
  common/fomDebug.cpp
  common/fomListSelect.cpp
  common/fomMsgbox.cpp
  common/fomTextInput.cpp
  common/modStrings.cpp
  common/tests/TrashTest.cpp
  common/tests/fomColorPaletTest.cpp
  common/tests/fomDebugTest.cpp
  common/tests/fomTextEditerTest.cpp
  foldertree/ctlFolderListCommands.cpp
  foldertree/ctlFolderListRename.cpp
  imagelib/Png.cpp
  imagelib/RetouchArea.cpp
  imagelib/RetouchLevel.cpp
  imagelib/tests/JpgTest.cpp
  imagelib/tests/PngTest.cpp
  imagelib/tests/RetouchAreaTest.cpp
  imagelib/tests/RetouchLevelTest.cpp
  imagelib/tests/RetouchTest.cpp
  imagelib/tests/RunlenTest.cpp
  imagelib/tests/StrechBitmapTest.cpp
  mainwin/fomKavrelStartup.cpp
  mainwin/fomPicViewerText.cpp
  mainwin/fomSetup.cpp
  mainwin/tests/PopupMenuModelTest.cpp
  mainwin/tests/fomKavrelCommandsTest.cpp
  mainwin/tests/fomKavrelDataBaseTest.cpp
  mainwin/tests/fomKavrelDialogCommandsTest.cpp
  mainwin/tests/fomKavrelPanesTest.cpp
  mainwin/tests/fomKavrelStartupTest.cpp
  piclist/ctlPicListEditing.cpp
  picture/fomPicTypeList.cpp
  picture/fomProgramEdit.cpp
  picture/fomProgramList.cpp
  picture/fomVersion.cpp
  picture/modPicLoad.cpp
  picture/modSumCtrl.cpp
  picture/tests/fomProgramListTest.cpp
  picture/tests/modPicIOTest.cpp
  picture/tests/modPicLoadTest.cpp
  platform/FileTypeIcons.cpp
  platform/HostServices.cpp
  platform/OpenWithDialog.cpp
  platform/ProgramStart.cpp
  platform/SettingsStore.cpp
  platform/SystemServices.cpp
  platform/TextCodec.cpp
  platform/tests/HostLockTest.cpp
  print/fomPrintOut.cpp
  print/fomPrintSetup.cpp
  print/modPTempPhoto.cpp
  print/modPrinterLib.cpp
  retouch/fomRetouchView.cpp
  retouch/tests/ToneDialogsTest.cpp
  retouch/tests/ctlPreViewTest.cpp
  retouch/tests/fomFrameSetupTest.cpp
  search/fomSearchFile.cpp
  search/fomSearchSet.cpp
  search/tests/fomSearchFileTest.cpp
  search/tests/fomSearchSetTest.cpp
  search/tests/modPicCompareTest.cpp
  search/tests/modPicSearchTest.cpp
  tools/fomPicConv.cpp
)
foreach(file IN LISTS KAVREL_UNITY_ALONE)
  # The property belongs to the folder whose CMakeLists.txt makes the target: the file's own
  # folder, or the nearest one above it (tests/ and the sub-folders of catalogue/ have none).
  get_filename_component(dir "${CMAKE_SOURCE_DIR}/${file}" DIRECTORY)
  while(NOT EXISTS "${dir}/CMakeLists.txt")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  set_source_files_properties("${CMAKE_SOURCE_DIR}/${file}" DIRECTORY "${dir}"
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
