; The Windows installer: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Velmora, with a Start-menu shortcut and an uninstall entry under
; HKEY_CURRENT_USER. Built by makensis (Debian's nsis) through the `installer` target, which
; passes VERSION, EXE (the built velmora.exe, the GUI program), CLI_EXE (velmora-cli.exe, the
; console program), APP_ID_TOOL (shortcut_app_id.exe) and OUTFILE. /S installs and uninstalls
; silently.
; A 64-bit installer for the 64-bit program (it also runs where Wine has no 32-bit side).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"

Name "Velmora"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmora"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Velmora"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=velmora.exe" "${EXE}"
  File "/oname=velmora-cli.exe" "${CLI_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\velmora.exe" "" "$INSTDIR\velmora.exe" 0
  ; The AppUserModelID the taskbar and the notifications know the program by.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\shortcut_app_id.exe" "${APP_ID_TOOL}"
  ExecWait '"$PLUGINSDIR\shortcut_app_id.exe" "$SMPROGRAMS\Velmora.lnk" "studio.liros.velmora"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Liros工作室"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Velmora.lnk"
  Delete "$INSTDIR\velmora.exe"
  Delete "$INSTDIR\velmora-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: whatever the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
