; The tarvel installer, made by build.sh with makensis -DVERSION=... -DDIST=... -DOUTFILE=...
; For every user of the PC: tarvel.exe in Program Files, a Start menu entry, an uninstaller and,
; when chosen, a Startup entry so the program starts with Windows, and the capture service
; (tarvel-capture.exe, channel 1 captured with nobody logged on). A silent install (/S) takes the
; Startup entry when /STARTUP is given too, the service when /SERVICE is. Settings, the service's
; store and log in ProgramData\tarvel, and day files are the users' and stay.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
${StrStr}
${UnStrStr}

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tarvel"
!define SERVICE "tarvel-capture"
!define SC '"$SYSDIR\sc.exe"'
!define NET '"$SYSDIR\net.exe"'
; Who may watch channel 1 through the service besides SYSTEM and the Administrators.
!define VIEWERS "tarvel-viewers"
; The service's stop wait hint is 10 s; a little more, in half seconds.
!define STOP_TRIES 30

Name "tarvel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tarvel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_FINISHPAGE_RUN "$INSTDIR\tarvel.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "tarvel" SecProgram
    SectionIn RO
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${DIST}\tarvel.exe"
    File "${DIST}\README.txt"
    File /r "${DIST}\LICENSES"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\tarvel.lnk" "$INSTDIR\tarvel.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tarvel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Velmora"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Start with Windows" SecStartup
    SetShellVarContext all
    CreateShortcut "$SMSTARTUP\tarvel.lnk" "$INSTDIR\tarvel.exe"
SectionEnd

; LocalSystem: the day files go to C:\ by default, where only SYSTEM and Administrators may
; create files (the service accounts are ordinary users there). Its privileges are cut to
; the one every process has, where sc can (Windows; wine's sc lacks "privs").
Section /o "Capture service (channel 1 with nobody logged on)" SecService
    SetShellVarContext all
    Call StopService
    SetOutPath "$INSTDIR"
    File "${DIST}\tarvel-capture.exe"
    ; An install over an older one changes the service in place: deleted, it could stay
    ; marked for deletion while anything holds it open, and a new one could not be made.
    nsExec::ExecToLog '${SC} query ${SERVICE}'
    Pop $0
    ${If} $0 == 0
        StrCpy $1 "config"
    ${Else}
        StrCpy $1 "create"
    ${EndIf}
    nsExec::ExecToLog '${SC} $1 ${SERVICE} binPath= "\"$INSTDIR\tarvel-capture.exe\" --service" start= auto obj= LocalSystem DisplayName= "tarvel capture (channel 1)"'
    Pop $0
    ${If} $0 != 0
        DetailPrint "sc $1 ${SERVICE} failed ($0)"
        SetErrorLevel 2
        Abort "The capture service could not be registered (sc $1: $0)."
    ${EndIf}
    nsExec::ExecToLog '${SC} description ${SERVICE} "Captures channel 1 into the day files with nobody logged on. Store and log: $APPDATA\tarvel."'
    Pop $0
    ; Restarted 5 s after a failure, twice, then after a minute; the count starts again after a day.
    nsExec::ExecToLog '${SC} failure ${SERVICE} reset= 86400 actions= restart/5000/restart/5000/restart/60000'
    Pop $0
    ${If} $0 != 0
        DetailPrint "sc failure ${SERVICE} failed ($0): no restart on failure"
    ${EndIf}
    ; A stop with an error restarts it too (Windows only).
    nsExec::ExecToLog '${SC} failureflag ${SERVICE} 1'
    Pop $0
    nsExec::ExecToLog '${SC} privs ${SERVICE} SeChangeNotifyPrivilege'
    Pop $0
    Call AddViewersGroup
    nsExec::ExecToLog '${SC} start ${SERVICE}'
    Pop $0
    ${If} $0 != 0
        DetailPrint "sc start ${SERVICE} failed ($0); it starts with Windows"
    ${EndIf}
SectionEnd

; The group of the service's viewers, made before the service starts (it looks the group up
; once), with the installing user in it: under UAC an administrator's window runs without the
; Administrators, so it would be refused otherwise. A group that was there is left as it is;
; the uninstaller removes only one made here.
Function AddViewersGroup
    nsExec::ExecToLog '${NET} localgroup ${VIEWERS}'
    Pop $0
    ${If} $0 != 0
        nsExec::ExecToLog '${NET} localgroup ${VIEWERS} /add "/comment:May watch channel 1 through the tarvel capture service"'
        Pop $0
        ${If} $0 == 0
            WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeViewersGroup" 1
        ${Else}
            DetailPrint "net localgroup ${VIEWERS} /add failed ($0): only SYSTEM and the Administrators may watch"
            Return
        ${EndIf}
    ${EndIf}
    ReadEnvStr $2 USERNAME
    ReadEnvStr $3 USERDOMAIN
    ${If} $3 != ""
        StrCpy $2 "$3\$2"
    ${EndIf}
    ; Fails harmlessly when the user is a member already.
    nsExec::ExecToLog '${NET} localgroup ${VIEWERS} "$2" /add'
    Pop $0
    ${If} $0 != 0
        DetailPrint "$2 was not added to ${VIEWERS} ($0)"
    ${EndIf}
FunctionEnd

LangString DESC_Program ${LANG_ENGLISH} "The program, its README and licences, a Start menu entry and an uninstaller."
LangString DESC_Startup ${LANG_ENGLISH} "Starts tarvel when anyone logs on to this PC."
LangString DESC_Service ${LANG_ENGLISH} "tarvel-capture, a service that starts with Windows and captures channel 1 into the day files while nobody is logged on. Its store is ProgramData\tarvel\tarvel-capture.ini. Do not open channel 1 in the window as well."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_Program)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecStartup} $(DESC_Startup)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecService} $(DESC_Service)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; A 64-bit installer: it runs only where tarvel.exe can.
Function .onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/STARTUP" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecStartup} ${SF_SELECTED}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/SERVICE" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecService} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

; Stops the service, if there is one, and waits until it has: what it received is written by then.
!macro StopService un
Function ${un}StopService
    nsExec::ExecToLog '${SC} stop ${SERVICE}'
    Pop $0
    StrCpy $1 0
    ${Do}
        nsExec::ExecToStack '${SC} query ${SERVICE}'
        Pop $0
        Pop $2
        ; Not there, or stopped.
        ${If} $0 != 0
            ${Break}
        ${EndIf}
        !if "${un}" == "un."
            ${UnStrStr} $3 $2 "STOPPED"
        !else
            ${StrStr} $3 $2 "STOPPED"
        !endif
        ${If} $3 != ""
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 >= ${STOP_TRIES}
            DetailPrint "${SERVICE} did not stop in time"
            ${Break}
        ${EndIf}
        Sleep 500
    ${Loop}
FunctionEnd
!macroend
!insertmacro StopService ""
!insertmacro StopService "un."

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    ; The service's store, log and day files stay.
    Call un.StopService
    nsExec::ExecToLog '${SC} delete ${SERVICE}'
    Pop $0
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "MadeViewersGroup"
    ${If} $1 == 1
        nsExec::ExecToLog '${NET} localgroup ${VIEWERS} /delete'
        Pop $0
    ${EndIf}
    Delete "$INSTDIR\tarvel-capture.exe"
    Delete "$SMSTARTUP\tarvel.lnk"
    Delete "$SMPROGRAMS\tarvel.lnk"
    Delete "$INSTDIR\tarvel.exe"
    Delete "$INSTDIR\README.txt"
    RMDir /r "$INSTDIR\LICENSES"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
