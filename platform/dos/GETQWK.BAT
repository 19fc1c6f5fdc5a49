@ECHO OFF
REM GETQWK.BAT: unpacks a QWK packet and makes its CONTROL.ALT.
REM Use: GETQWK C:\DOWNLOAD\MYBBS.QWK
REM Adapt to your system: the unpacker (PKUNZIP here is a placeholder),
REM the folder your reader reads (C:\QWK) and your description list
REM (C:\NAMEFIT\CONFS.LST). NAMEFITX holds more lines than NAMEFIT.
IF "%1"=="" GOTO USAGE
PKUNZIP -o %1 C:\QWK
IF ERRORLEVEL 1 GOTO UNPACK
NAMEFIT C:\NAMEFIT\CONFS.LST C:\QWK\CONTROL.DAT C:\QWK\CONTROL.ALT
REM IF ERRORLEVEL n is true for n and above: the highest first.
IF ERRORLEVEL 255 GOTO STOPPED
IF ERRORLEVEL 254 GOTO CANNOT
IF ERRORLEVEL 203 GOTO NOMEM
IF ERRORLEVEL 150 GOTO DEVICE
IF ERRORLEVEL 106 GOTO DAMAGED
IF ERRORLEVEL 101 GOTO FULL
IF ERRORLEVEL 100 GOTO DAMAGED
IF ERRORLEVEL 99 GOTO MISSING
IF ERRORLEVEL 2 GOTO DOSERR
IF ERRORLEVEL 1 GOTO NOMEM
ECHO CONTROL.ALT is ready.
REM What CONFS.LST lacks for this packet, in C:\QWK\CHECK.TXT.
NAMEFIT /C C:\NAMEFIT\CONFS.LST C:\QWK\CONTROL.DAT > C:\QWK\CHECK.TXT
IF ERRORLEVEL 251 GOTO END
IF ERRORLEVEL 250 ECHO CONFS.LST lacks lines for this packet: see C:\QWK\CHECK.TXT
GOTO END
:USAGE
ECHO Use: GETQWK packet.QWK
GOTO END
:UNPACK
ECHO The packet could not be unpacked.
GOTO END
:STOPPED
ECHO Stopped with Ctrl-C: the former CONTROL.ALT is kept.
GOTO END
:CANNOT
ECHO NAMEFIT cannot run here: see the line above.
GOTO END
:NOMEM
ECHO Too little memory for the description list: try NAMEFITX.
GOTO END
:DEVICE
ECHO A drive failed (not ready, write-protected, ...).
GOTO END
:DAMAGED
ECHO CONTROL.DAT is damaged.
GOTO END
:FULL
ECHO The disk is full: the former CONTROL.ALT is kept.
GOTO END
:MISSING
ECHO A file is missing, or CONTROL.ALT could not be made.
GOTO END
:DOSERR
ECHO DOS reported an error reading or writing a file.
:END
