; The NSIS peer of the benchmark packages: stored (or, with -DCOMPRESS, in
; one solid LZMA stream), CRC-checked, a directory page and the copy,
; closing by itself at the end. Nothing else is written.
;   makensis -DPAYLOAD=DIR -DOUTFILE=SETUP.EXE [-DCOMPRESS] install_speed.nsi
Unicode true
Name "ztbench"
OutFile "${OUTFILE}"
InstallDir "$TEMP\nsisbench"
RequestExecutionLevel user
!ifdef COMPRESS
SetCompressor /SOLID lzma
!else
SetCompress off
; Every file stored as itself, as ztpack does: no shared blocks.
SetDatablockOptimize off
!endif
CRCCheck on
AutoCloseWindow true

Page directory
Page instfiles

Section
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
SectionEnd
