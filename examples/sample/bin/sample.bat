@echo off
echo ZT Sample %1
pause
