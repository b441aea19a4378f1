<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru">
<context>
    <name>TForm1</name>
    <message>
        <source>Версия загрузчика</source>
        <translation>Loader version</translation>
    </message>
    <message>
        <source>Текущая версия</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>Загружаемая версия</source>
        <translation>Version to load</translation>
    </message>
    <message>
        <source>Загрузка</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>qrt::AccessFix</name>
    <message>
        <source>The rule opens the device to the user logged in at the seat and to the members of the group plugdev: over SSH or without a seat, add this user to it (&quot;sudo usermod -aG plugdev $USER&quot;, then log in again).</source>
        <translation>The rule opens the device to the user logged in at the seat and to the members of the group plugdev: over SSH or without a seat, add this user to it (&quot;sudo usermod -aG plugdev $USER&quot;, then log in again).</translation>
    </message>
    <message>
        <source>The QRT USB Interface is attached but this user may not open it: the udev rule %1 is installed; run &quot;sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger&quot;, then unplug and replug the device. %2</source>
        <translation>The QRT USB Interface is attached but this user may not open it: the udev rule %1 is installed; run &quot;sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger&quot;, then unplug and replug the device. %2</translation>
    </message>
    <message>
        <source>The QRT USB Interface is attached but this user may not open it: copy %1 to %2, run &quot;sudo udevadm control --reload-rules&quot;, then unplug and replug the device. %3</source>
        <translation>The QRT USB Interface is attached but this user may not open it: copy %1 to %2, run &quot;sudo udevadm control --reload-rules&quot;, then unplug and replug the device. %3</translation>
    </message>
</context>
<context>
    <name>qrt::D2xxLibrary</name>
    <message>
        <source>The FTDI D2XX driver library %1 could not be loaded (%2); no device can be opened.</source>
        <translation>The FTDI D2XX driver library %1 could not be loaded (%2); no device can be opened.</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 was found but lacks %2; no device can be opened.</source>
        <translation>The FTDI D2XX driver library %1 was found but lacks %2; no device can be opened.</translation>
    </message>
</context>
<context>
    <name>qrt::DeviceLink</name>
    <message>
        <source>The fault plan &quot;%1&quot; is not valid: %2</source>
        <translation>The fault plan &quot;%1&quot; is not valid: %2</translation>
    </message>
    <message>
        <source>This build has no libftdi1 driver: use --driver d2xx or --driver auto.</source>
        <translation>This build has no libftdi1 driver: use --driver d2xx or --driver auto.</translation>
    </message>
</context>
<context>
    <name>qrt::LoadError</name>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>Resource %1 not found</source>
        <translation>Resource %1 not found</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
</context>
<context>
    <name>qrt::LoaderSession</name>
    <message>
        <source>Time out</source>
        <translation>Time out</translation>
    </message>
    <message>
        <source>This build carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate): nothing was sent to the device.</source>
        <translation>This build carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate): nothing was sent to the device.</translation>
    </message>
    <message>
        <source>НЕТ УСТРОЙСТВА</source>
        <translation>NO DEVICE</translation>
    </message>
    <message>
        <source>НЕТ СВЯЗИ</source>
        <translation>NO LINK</translation>
    </message>
    <message>
        <source>Ошибка CRC</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>ЗАГРУЗКА ЗАВЕРШЕНА</source>
        <translation>UPLOAD COMPLETE</translation>
    </message>
    <message>
        <source>Нет связи</source>
        <translation>No link</translation>
    </message>
    <message>
        <source>Ошибка версии</source>
        <translation>Version error</translation>
    </message>
    <message>
        <source>Error Write</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>The firmware image carried by this program could not be loaded, so nothing was sent to the device: the program is damaged; rebuild or reinstall it.</source>
        <translation>The firmware image carried by this program could not be loaded, so nothing was sent to the device: the program is damaged; rebuild or reinstall it.</translation>
    </message>
    <message>
        <source>The image was written and checked and the version record sent, but the device did not answer the version query after it, so it was not restarted: unplug it and plug it back in, then run info to see its version.</source>
        <translation>The image was written and checked and the version record sent, but the device did not answer the version query after it, so it was not restarted: unplug it and plug it back in, then run info to see its version.</translation>
    </message>
    <message>
        <source>This build carries a demonstration image, not the device&apos;s firmware, so it writes only to the simulated device and nothing was sent to the device: run it with --simulate, or build the loader from a firmware release (-DQRT_RELEASE_DIR=&lt;dir&gt;) to write to a real device.</source>
        <translation>This build carries a demonstration image, not the device&apos;s firmware, so it writes only to the simulated device and nothing was sent to the device: run it with --simulate, or build the loader from a firmware release (-DQRT_RELEASE_DIR=&lt;dir&gt;) to write to a real device.</translation>
    </message>
    <message>
        <source>Interrupted before anything was written: the device is as it was and was not restarted.</source>
        <translation>Interrupted before anything was written: the device is as it was and was not restarted.</translation>
    </message>
    <message>
        <source>Interrupted before the upload began: nothing was written to the device, which is as it was.</source>
        <translation>Interrupted before the upload began: nothing was written to the device, which is as it was.</translation>
    </message>
    <message>
        <source>Interrupted while the version record was written: the image is written and checked, but the record may not have reached the device, which was not restarted. Unplug it, plug it back in and run the upload again.</source>
        <translation>Interrupted while the version record was written: the image is written and checked, but the record may not have reached the device, which was not restarted. Unplug it, plug it back in and run the upload again.</translation>
    </message>
    <message>
        <source>Interrupted after the upload had ended: the image and the version record are in the device and it was restarted.</source>
        <translation>Interrupted after the upload had ended: the image and the version record are in the device and it was restarted.</translation>
    </message>
    <message>
        <source>Interrupted after the version record was written: the image and the record are in the device, but it was not restarted: unplug it and plug it back in to restart it.</source>
        <translation>Interrupted after the version record was written: the image and the record are in the device, but it was not restarted: unplug it and plug it back in to restart it.</translation>
    </message>
</context>
<context>
    <name>qrt::ProgramOptions</name>
    <message>
        <source>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see below).</source>
        <translation>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see below).</translation>
    </message>
    <message>
        <source>Write every frame sent and received to FILE, one line each.</source>
        <translation>Write every frame sent and received to FILE, one line each.</translation>
    </message>
    <message>
        <source>How to reach a real device: d2xx (FTDI&apos;s D2XX library), libftdi (the open libftdi1 driver) or auto (the D2XX library when it loads, otherwise libftdi1; the default).</source>
        <translation>How to reach a real device: d2xx (FTDI&apos;s D2XX library), libftdi (the open libftdi1 driver) or auto (the D2XX library when it loads, otherwise libftdi1; the default).</translation>
    </message>
    <message>
        <source>The FTDI chip&apos;s latency timer in milliseconds, set after each open: %1 to %2, or 0 to leave the chip&apos;s own value (16 ms on a freshly plugged chip). A short reply waits in the chip until the timer runs out; default %3.</source>
        <translation>The FTDI chip&apos;s latency timer in milliseconds, set after each open: %1 to %2, or 0 to leave the chip&apos;s own value (16 ms on a freshly plugged chip). A short reply waits in the chip until the timer runs out; default %3.</translation>
    </message>
    <message>
        <source>The language of the texts, instead of the system&apos;s: en for English, ru or C for the texts as written (Russian in the window, English on the command line). Output for scripts (--json, the trace) is never translated.</source>
        <translation>The language of the texts, instead of the system&apos;s: en for English, ru or C for the texts as written (Russian in the window, English on the command line). Output for scripts (--json, the trace) is never translated.</translation>
    </message>
    <message>
        <source>Say on standard error which driver is used and when the device is opened and closed; given twice (-vv), also every time-out and every new attempt to open the device.</source>
        <translation>Say on standard error which driver is used and when the device is opened and closed; given twice (-vv), also every time-out and every new attempt to open the device.</translation>
    </message>
    <message>
        <source>--%1 is given more than once: give it once.</source>
        <translation>--%1 is given more than once: give it once.</translation>
    </message>
    <message>
        <source>--lang takes a language such as en, ru or C, not &quot;%1&quot;.</source>
        <translation>--lang takes a language such as en, ru or C, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--trace needs the name of a file; an empty name is none.</source>
        <translation>--trace needs the name of a file; an empty name is none.</translation>
    </message>
    <message>
        <source>Unknown driver &quot;%1&quot;: use d2xx, libftdi or auto.</source>
        <translation>Unknown driver &quot;%1&quot;: use d2xx, libftdi or auto.</translation>
    </message>
    <message>
        <source>--latency-timer takes 0 or a number of milliseconds from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--latency-timer takes 0 or a number of milliseconds from %1 to %2, not &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>Driver in use for a real device: none; this demonstration build works only with the simulated device (--simulate).</source>
        <translation>Driver in use for a real device: none; this demonstration build works only with the simulated device (--simulate).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: FTDI&apos;s D2XX library (%1).</source>
        <translation>Driver in use for a real device: FTDI&apos;s D2XX library (%1).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: none; this build has no libftdi1 driver (use --driver d2xx or auto).</source>
        <translation>Driver in use for a real device: none; this build has no libftdi1 driver (use --driver d2xx or auto).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: the libftdi1 driver.</source>
        <translation>Driver in use for a real device: the libftdi1 driver.</translation>
    </message>
    <message>
        <source>%1 %2 %3, carrying demonstration image %4, not firmware: it works only with the simulated device (--simulate)</source>
        <translation>%1 %2 %3, carrying demonstration image %4, not firmware: it works only with the simulated device (--simulate)</translation>
    </message>
    <message>
        <source>%1 %2, carrying firmware %3</source>
        <translation>%1 %2, carrying firmware %3</translation>
    </message>
    <message>
        <source>This is a demonstration build: it carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate). It sends nothing to a device reached through a driver.</source>
        <translation>This is a demonstration build: it carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate). It sends nothing to a device reached through a driver.</translation>
    </message>
    <message>
        <source>(demo)</source>
        <translation>(demo)</translation>
    </message>
</context>
<context>
    <name>qrt::TForm1</name>
    <message>
        <source>Ход загрузки</source>
        <translation>Upload progress</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>QRT USB Interface loader</source>
        <translation>QRT USB Interface loader</translation>
    </message>
    <message>
        <source>— имитация устройства</source>
        <translation>— simulated device</translation>
    </message>
</context>
<context>
    <name>qrt::TraceWriter</name>
    <message>
        <source>it is a FIFO that nobody reads</source>
        <translation>it is a FIFO that nobody reads</translation>
    </message>
    <message>
        <source>The trace file &quot;%1&quot; cannot be written: %2.</source>
        <translation>The trace file &quot;%1&quot; cannot be written: %2.</translation>
    </message>
</context>
<context>
    <name>qrt::WindowMain</name>
    <message>
        <source>QRT USB Interface loader: writes the carried firmware into a QRT USB Interface device.
Without options it looks for the real device through FTDI&apos;s D2XX library when that library loads, otherwise through the libftdi1 driver; --driver chooses one.
Qt&apos;s own options (-platform, -style, ...) are taken as well.</source>
        <translation>QRT USB Interface loader: writes the carried firmware into a QRT USB Interface device.
Without options it looks for the real device through FTDI&apos;s D2XX library when that library loads, otherwise through the libftdi1 driver; --driver chooses one.
Qt&apos;s own options (-platform, -style, ...) are taken as well.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>Show the program and firmware versions.</source>
        <translation>Show the program and firmware versions.</translation>
    </message>
    <message>
        <source>qrt-loader takes no arguments; see --help.</source>
        <translation>qrt-loader takes no arguments; see --help.</translation>
    </message>
    <message>
        <source>the window cannot be opened: no display could be reached. Start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set), under a virtual display (xvfb-run -a qrt-loader), or use qrt-loader-cli, which needs no display.</source>
        <translation>the window cannot be opened: no display could be reached. Start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set), under a virtual display (xvfb-run -a qrt-loader), or use qrt-loader-cli, which needs no display.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Outcome</name>
    <message>
        <source>standard output could not be written in full (%1)</source>
        <translation>standard output could not be written in full (%1)</translation>
    </message>
    <message>
        <source>The link thread did not end within %1.</source>
        <translation>The link thread did not end within %1.</translation>
    </message>
    <message>
        <source>The trace file &quot;%1&quot; could not be written in full: %2.</source>
        <translation>The trace file &quot;%1&quot; could not be written in full: %2.</translation>
    </message>
    <message>
        <source>the trace file &quot;%1&quot; could not be written in full (%2)</source>
        <translation>the trace file &quot;%1&quot; could not be written in full (%2)</translation>
    </message>
    <message>
        <source>unplug the device, plug it back in and try again</source>
        <translation>unplug the device, plug it back in and try again</translation>
    </message>
    <message>
        <source>, that your user may access the USB device (a udev rule for it) and that the ftdi_sio kernel module has not claimed it</source>
        <translation>, that your user may access the USB device (a udev rule for it) and that the ftdi_sio kernel module has not claimed it</translation>
    </message>
    <message>
        <source>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again, or use --driver auto to reach the device through libftdi1.</source>
        <translation>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again, or use --driver auto to reach the device through libftdi1.</translation>
    </message>
    <message>
        <source>No QRT USB Interface device was opened within %1 (looking through the %2): check that it is plugged in%3%4, or give it longer with --wait SECONDS.</source>
        <translation>No QRT USB Interface device was opened within %1 (looking through the %2): check that it is plugged in%3%4, or give it longer with --wait SECONDS.</translation>
    </message>
    <message>
        <source>, that the FTDI D2XX driver library (%1) is installed</source>
        <translation>, that the FTDI D2XX driver library (%1) is installed</translation>
    </message>
    <message>
        <source>The device was opened but the greeting could not be sent to it within %1: %2.</source>
        <translation>The device was opened but the greeting could not be sent to it within %1: %2.</translation>
    </message>
    <message>
        <source>The device was opened but did not answer the version query within %1: %2.</source>
        <translation>The device was opened but did not answer the version query within %1: %2.</translation>
    </message>
    <message>
        <source>The device did not answer the version query taken before rewriting its version record, so nothing was written and it was not restarted: %1.</source>
        <translation>The device did not answer the version query taken before rewriting its version record, so nothing was written and it was not restarted: %1.</translation>
    </message>
    <message>
        <source>Block %1 of %2 (device address %3) was not acknowledged by the device, so the upload stopped and the device is left in its loader with part of the image: unplug it, plug it back in and run the upload again.</source>
        <translation>Block %1 of %2 (device address %3) was not acknowledged by the device, so the upload stopped and the device is left in its loader with part of the image: unplug it, plug it back in and run the upload again.</translation>
    </message>
    <message>
        <source>The device did not confirm the check value of the %1 bytes it was sent (it reported a different value, or none within %2), so no version was recorded and the device stays in its loader: unplug it, plug it back in and run the upload again.</source>
        <translation>The device did not confirm the check value of the %1 bytes it was sent (it reported a different value, or none within %2), so no version was recorded and the device stays in its loader: unplug it, plug it back in and run the upload again.</translation>
    </message>
    <message>
        <source>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent. The device was restarted: run the upload again to write the record.</source>
        <translation>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent. The device was restarted: run the upload again to write the record.</translation>
    </message>
    <message>
        <source>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent, and the restart request could not be sent: unplug it, plug it back in and run the upload again.</source>
        <translation>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent, and the restart request could not be sent: unplug it, plug it back in and run the upload again.</translation>
    </message>
    <message>
        <source>The image was written and checked and the device reports the carried version %1, but the restart request could not be sent to it: unplug it and plug it back in to restart it.</source>
        <translation>The image was written and checked and the device reports the carried version %1, but the restart request could not be sent to it: unplug it and plug it back in to restart it.</translation>
    </message>
    <message>
        <source>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2; the restart request was sent: unplug it, plug it back in and run info to see its version.</source>
        <translation>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2; the restart request was sent: unplug it, plug it back in and run info to see its version.</translation>
    </message>
    <message>
        <source>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2, and the restart request could not be sent: unplug it, plug it back in and run info to see its version.</source>
        <translation>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2, and the restart request could not be sent: unplug it, plug it back in and run info to see its version.</translation>
    </message>
    <message>
        <source>The device&apos;s version record was rewritten with the version it reported (%1), but the restart request could not be sent to it: unplug it and plug it back in to restart it.</source>
        <translation>The device&apos;s version record was rewritten with the version it reported (%1), but the restart request could not be sent to it: unplug it and plug it back in to restart it.</translation>
    </message>
    <message>
        <source>The %1 flow ended in the state %2, which this program does not expect: try again.</source>
        <translation>The %1 flow ended in the state %2, which this program does not expect: try again.</translation>
    </message>
    <message>
        <source>The upload succeeded, but %1, so the record of the run there is incomplete; the device is as the upload left it.</source>
        <translation>The upload succeeded, but %1, so the record of the run there is incomplete; the device is as the upload left it.</translation>
    </message>
    <message>
        <source>Info succeeded, but %1, so the record of the run there is incomplete; the device is as info left it.</source>
        <translation>Info succeeded, but %1, so the record of the run there is incomplete; the device is as info left it.</translation>
    </message>
    <message>
        <source>Interrupted during the upload: the device is left in its loader with part of the image (%1 of %2 blocks acknowledged) and no version record. Run the upload again to finish it.</source>
        <translation>Interrupted during the upload: the device is left in its loader with part of the image (%1 of %2 blocks acknowledged) and no version record. Run the upload again to finish it.</translation>
    </message>
    <message>
        <source>Interrupted while the device checked the image: all %1 blocks were written, but the device is left in its loader with no version record. Run the upload again to finish it.</source>
        <translation>Interrupted while the device checked the image: all %1 blocks were written, but the device is left in its loader with no version record. Run the upload again to finish it.</translation>
    </message>
    <message>
        <source>Interrupted while the device&apos;s version record was rewritten with the version it reported (%1): the record may not be complete, and the device was not restarted. Unplug it, plug it back in and run info again.</source>
        <translation>Interrupted while the device&apos;s version record was rewritten with the version it reported (%1): the record may not be complete, and the device was not restarted. Unplug it, plug it back in and run info again.</translation>
    </message>
    <message>
        <source>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1); it was restarted and is as it was.</source>
        <translation>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1); it was restarted and is as it was.</translation>
    </message>
    <message>
        <source>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1), before it was restarted: unplug it and plug it back in to restart it.</source>
        <translation>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1), before it was restarted: unplug it and plug it back in to restart it.</translation>
    </message>
    <message>
        <source>Interrupted as the %1 ended, which had succeeded.</source>
        <translation>Interrupted as the %1 ended, which had succeeded.</translation>
    </message>
    <message>
        <source>Interrupted as the %1 ended: %2</source>
        <translation>Interrupted as the %1 ended: %2</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Reporter</name>
    <message>
        <source>Looking for the QRT USB Interface for %1, using the %2.</source>
        <translation>Looking for the QRT USB Interface for %1, using the %2.</translation>
    </message>
    <message>
        <source>Loader version:  %1
Current version: %2
Carried version: %3</source>
        <translation>Loader version:  %1
Current version: %2
Carried version: %3</translation>
    </message>
    <message>
        <source>Current version now: %1 (loader %2)</source>
        <translation>Current version now: %1 (loader %2)</translation>
    </message>
    <message>
        <source>Writing %1 blocks of %2 bytes.</source>
        <translation>Writing %1 blocks of %2 bytes.</translation>
    </message>
    <message>
        <source>The device was left at version %1 and restarted.</source>
        <translation>The device was left at version %1 and restarted.</translation>
    </message>
    <message>
        <source>Upload complete: %1 blocks written and checked; the device now reports version %2 and was restarted.</source>
        <translation>Upload complete: %1 blocks written and checked; the device now reports version %2 and was restarted.</translation>
    </message>
    <message>
        <source>error: %1</source>
        <translation>error: %1</translation>
    </message>
    <message>
        <source>status: %1</source>
        <translation>status: %1</translation>
    </message>
    <message>
        <source>message: %1</source>
        <translation>message: %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>warning: %1</translation>
    </message>
</context>
<context>
    <name>qrt::sim::FaultPlan</name>
    <message>
        <source>Fault plan of the simulated device: comma-separated items; empty for a healthy device.
  absent              no device on the bus at all
  appear-after:MS     the device comes onto the bus MS ms after start
  other-device        another device of the chip family (&quot;FT232R USB UART&quot;) is attached too
  silence             the device opens and takes requests but never replies
  latency:MS          every reply becomes readable MS ms after its request
  pieces:N[/MS]       replies become readable N bytes at a time, MS ms apart (default 1)
  junk                junk bytes and a lone 0x0F come before every reply frame
  flood               once open, the device streams zero bytes without end
  badcheck            every check reply carries the check value plus one
  unplug-block:K/MS   the device drops off the bus as block K arrives, back MS ms later
  instant-chip        the USB chip passes every byte on as it arrives, with no latency timer
                      (without it a reply waits in the chip until its timer runs out: 16 ms
                      after each open, or what --latency-timer sets)
  unplug-write:N/MS   the device drops off the bus at the N-th frame written to it (the
                      greeting is write 1), which is lost; back MS ms later
  FAULT-TARGET:N      the reply to one request spoiled. FAULT:
                        noreply   no reply
                        badsum    wrong frame checksum
                        badack    wrong reply code (bit 7 of the first byte flipped)
                        overlong  reply frame longer than the receive area
                        dup       the reply sent twice
                        late      the reply 1500 ms late, after its command gave up
                      TARGET and N:
                        block     block write N, counting from 0
                        vers      version query N, counting from 1
                        check     check query N, counting from 1
                        record    version record write N, counting from 1
                        reply     reply N of any kind, counting from 1
Examples: noreply-block:100   noreply-vers:2   unplug-block:10/300,latency:2   unplug-write:264/300
</source>
        <translation>Fault plan of the simulated device: comma-separated items; empty for a healthy device.
  absent              no device on the bus at all
  appear-after:MS     the device comes onto the bus MS ms after start
  other-device        another device of the chip family (&quot;FT232R USB UART&quot;) is attached too
  silence             the device opens and takes requests but never replies
  latency:MS          every reply becomes readable MS ms after its request
  pieces:N[/MS]       replies become readable N bytes at a time, MS ms apart (default 1)
  junk                junk bytes and a lone 0x0F come before every reply frame
  flood               once open, the device streams zero bytes without end
  badcheck            every check reply carries the check value plus one
  unplug-block:K/MS   the device drops off the bus as block K arrives, back MS ms later
  instant-chip        the USB chip passes every byte on as it arrives, with no latency timer
                      (without it a reply waits in the chip until its timer runs out: 16 ms
                      after each open, or what --latency-timer sets)
  unplug-write:N/MS   the device drops off the bus at the N-th frame written to it (the
                      greeting is write 1), which is lost; back MS ms later
  FAULT-TARGET:N      the reply to one request spoiled. FAULT:
                        noreply   no reply
                        badsum    wrong frame checksum
                        badack    wrong reply code (bit 7 of the first byte flipped)
                        overlong  reply frame longer than the receive area
                        dup       the reply sent twice
                        late      the reply 1500 ms late, after its command gave up
                      TARGET and N:
                        block     block write N, counting from 0
                        vers      version query N, counting from 1
                        check     check query N, counting from 1
                        record    version record write N, counting from 1
                        reply     reply N of any kind, counting from 1
Examples: noreply-block:100   noreply-vers:2   unplug-block:10/300,latency:2   unplug-write:264/300
</translation>
    </message>
</context>
</TS>
