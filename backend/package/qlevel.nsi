# SPDX-License-Identifier: MIT
# The Windows installer, built by make_package.sh:
#   makensis -DVERSION=1.0.0 -DPUBLISHER=... -DSTAGE=dir -DOUTFILE=setup.exe qlevel.nsi
# STAGE holds qlevel.exe, LICENSE.txt and README.txt. The installer puts them
# and uninstall.exe in $PROGRAMFILES64\qlevel, a Start-menu shortcut for all
# users, and the Add/Remove Programs key below; the uninstaller removes
# exactly these. /S installs or uninstalls silently, /D=DIR picks the folder.
Unicode true
Target amd64-unicode
# No build time and no file times inside: the same inputs give the same bytes.
SetDateSave off
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qlevel"
!define SHORTCUT "$SMPROGRAMS\qlevel.lnk"

Name "qlevel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\qlevel"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
LicenseData "${STAGE}/LICENSE.txt"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "qlevel"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "qlevel ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${PUBLISHER}, MIT licence"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

# $R1: the outermost folder of $INSTDIR that does not exist yet, the first
# one SetOutPath makes ("" when $INSTDIR exists). The uninstaller removes the
# folders up to it, so /D=C:\Tools\qlevel leaves no empty C:\Tools behind.
Function FirstMissingFolder
  StrCpy $R1 ""
  StrCpy $R0 "$INSTDIR"
  ${DoWhile} $R0 != ""
    ${If} ${FileExists} "$R0\*.*"
      ${Break}
    ${EndIf}
    StrCpy $R1 "$R0"
    ${GetParent} "$R0" $R0
  ${Loop}
FunctionEnd

Section "qlevel"
  # Installed again over itself (an upgrade), the folders to remove are the
  # first install's: the folder exists by now.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == "$INSTDIR"
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "FirstCreatedFolder"
  ${Else}
    Call FirstMissingFolder
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}/qlevel.exe"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\qlevel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "qlevel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qlevel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "FirstCreatedFolder" "$R1"
SectionEnd

# Only what the section wrote, by name: a file the user put in the folder
# stays, and so does the folder then (RMDir removes only empty folders).
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\qlevel.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "FirstCreatedFolder"
  RMDir "$INSTDIR"
  StrCpy $R0 "$INSTDIR"
  ${If} $R1 != ""
    ${DoWhile} $R0 != $R1
      ${un.GetParent} "$R0" $R0
      ${IfThen} $R0 == "" ${|} ${Break} ${|}
      RMDir "$R0"
    ${Loop}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
