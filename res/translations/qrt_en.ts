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
        <source>simulated device</source>
        <translation>simulated device</translation>
    </message>
    <message>
        <source>given driver</source>
        <translation>given driver</translation>
    </message>
    <message>
        <source>D2XX library %1</source>
        <translation>D2XX library %1</translation>
    </message>
    <message>
        <source>libftdi1 driver</source>
        <translation>libftdi1 driver</translation>
    </message>
</context>
<context>
    <name>qrt::ExitCodes</name>
    <message>
        <source>success</source>
        <translation>success</translation>
    </message>
    <message>
        <source>no device was opened within the wait</source>
        <translation>no device was opened within the wait</translation>
    </message>
    <message>
        <source>the device was opened but the greeting could not be sent or the version query was
not answered</source>
        <translation>the device was opened but the greeting could not be sent or the version query was
not answered</translation>
    </message>
    <message>
        <source>a block was not acknowledged</source>
        <translation>a block was not acknowledged</translation>
    </message>
    <message>
        <source>the device did not confirm the check value</source>
        <translation>the device did not confirm the check value</translation>
    </message>
    <message>
        <source>the device stopped answering after the version record: no answer to the version
query after it (upload), no acknowledgement of the record it was given back (info),
or the restart request could not be sent</source>
        <translation>the device stopped answering after the version record: no answer to the version
query after it (upload), no acknowledgement of the record it was given back (info),
or the restart request could not be sent</translation>
    </message>
    <message>
        <source>the driver library asked for (--driver d2xx) could not be loaded and no device
was opened</source>
        <translation>the driver library asked for (--driver d2xx) could not be loaded and no device
was opened</translation>
    </message>
    <message>
        <source>the firmware image carried by the program could not be loaded (a broken build)</source>
        <translation>the firmware image carried by the program could not be loaded (a broken build)</translation>
    </message>
    <message>
        <source>this is a demonstration build and the device would be reached through a driver:
it writes only to the simulated device (--simulate), so nothing was sent</source>
        <translation>this is a demonstration build and the device would be reached through a driver:
it writes only to the simulated device (--simulate), so nothing was sent</translation>
    </message>
    <message>
        <source>after the version record the device reports a version other than the carried one</source>
        <translation>after the version record the device reports a version other than the carried one</translation>
    </message>
    <message>
        <source>--serial names no attached QRT USB Interface, or info or upload without --serial
finds several attached and uses none (the message lists those attached)</source>
        <translation>--serial names no attached QRT USB Interface, or info or upload without --serial
finds several attached and uses none (the message lists those attached)</translation>
    </message>
    <message>
        <source>upload --all or station: one device or more failed (each device&apos;s own code is in
the table and in the JSON result events)</source>
        <translation>upload --all or station: one device or more failed (each device&apos;s own code is in
the table and in the JSON result events)</translation>
    </message>
    <message>
        <source>the driver library in use cannot list devices (list, --serial, --all, station, and
info or upload when it counts two or more devices)</source>
        <translation>the driver library in use cannot list devices (list, --serial, --all, station, and
info or upload when it counts two or more devices)</translation>
    </message>
    <message>
        <source>interrupted (SIGINT, SIGTERM or SIGHUP): the message says what the device was left
with</source>
        <translation>interrupted (SIGINT, SIGTERM or SIGHUP): the message says what the device was left
with</translation>
    </message>
    <message>
        <source>usage: a bad option or command, an option the command does not take, an option
with a value given twice, a fault plan that does not parse, a trace or log file
that cannot be opened, or a production record that refuses to be written</source>
        <translation>usage: a bad option or command, an option the command does not take, an option
with a value given twice, a fault plan that does not parse, a trace or log file
that cannot be opened, or a production record that refuses to be written</translation>
    </message>
    <message>
        <source>the run succeeded, but standard output, the --trace file or a --log line could not
be written in full, or a unit&apos;s upload is in neither the production record nor its
spool (one kept in the spool is no failure)</source>
        <translation>the run succeeded, but standard output, the --trace file or a --log line could not
be written in full, or a unit&apos;s upload is in neither the production record nor its
spool (one kept in the spool is no failure)</translation>
    </message>
    <message>
        <source>report: the production record could not be read (no such file, no record in it,
a newer schema, a server that cannot be reached)</source>
        <translation>report: the production record could not be read (no such file, no record in it,
a newer schema, a server that cannot be reached)</translation>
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
    <name>qrt::Outcome</name>
    <message>
        <source>unplug the device, plug it back in and try again</source>
        <translation>unplug the device, plug it back in and try again</translation>
    </message>
    <message>
        <source>, that your user may access the USB device (a udev rule for it) and that the ftdi_sio kernel module has not claimed it</source>
        <translation>, that your user may access the USB device (a udev rule for it) and that the ftdi_sio kernel module has not claimed it</translation>
    </message>
    <message>
        <source>The %1 cannot list the attached devices, which listing, --serial, upload --all and station need: install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</source>
        <translation>The %1 cannot list the attached devices, which listing, --serial, upload --all and station need: install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; none is attached at all.</source>
        <translation>No QRT USB Interface with the serial number &quot;%1&quot; is attached; none is attached at all.</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; the one attached has %2 (see qrt-loader-cli list).</source>
        <translation>No QRT USB Interface with the serial number &quot;%1&quot; is attached; the one attached has %2 (see qrt-loader-cli list).</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; those attached have %2 (see qrt-loader-cli list).</source>
        <translation>No QRT USB Interface with the serial number &quot;%1&quot; is attached; those attached have %2 (see qrt-loader-cli list).</translation>
    </message>
    <message>
        <source>%1 QRT USB Interfaces are attached (%2), so nothing was sent to any of them: choose one with --serial (see qrt-loader-cli list), or use upload --all to upload to every one.</source>
        <translation>%1 QRT USB Interfaces are attached (%2), so nothing was sent to any of them: choose one with --serial (see qrt-loader-cli list), or use upload --all to upload to every one.</translation>
    </message>
    <message>
        <source>The %1 counts %2 attached devices but cannot list them, so it cannot tell whether more than one QRT USB Interface is among them, and nothing was sent: attach one device at a time, install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</source>
        <translation>The %1 counts %2 attached devices but cannot list them, so it cannot tell whether more than one QRT USB Interface is among them, and nothing was sent: attach one device at a time, install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</translation>
    </message>
    <message>
        <source>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again, or use --driver auto to reach the device through libftdi1.</source>
        <translation>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again, or use --driver auto to reach the device through libftdi1.</translation>
    </message>
    <message>
        <source>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again.</source>
        <translation>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again.</translation>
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
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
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
        <source>This is a demonstration build: it carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate). It sends nothing to a device reached through a driver.</source>
        <translation>This is a demonstration build: it carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate). It sends nothing to a device reached through a driver.</translation>
    </message>
    <message>
        <source>(demo)</source>
        <translation>(demo)</translation>
    </message>
    <message>
        <source>--serial needs a serial number; an empty one names no device.</source>
        <translation>--serial needs a serial number; an empty one names no device.</translation>
    </message>
    <message>
        <source>--simulate-device %1: %2.</source>
        <translation>--simulate-device %1: %2.</translation>
    </message>
    <message>
        <source>--simulate-device %1: two simulated devices have that serial number.</source>
        <translation>--simulate-device %1: two simulated devices have that serial number.</translation>
    </message>
    <message>
        <source>Open the QRT USB Interface with this USB serial number, as the list command shows it, not the first one found.</source>
        <translation>Open the QRT USB Interface with this USB serial number, as the list command shows it, not the first one found.</translation>
    </message>
    <message>
        <source>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as the list command shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</source>
        <translation>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as the list command shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</translation>
    </message>
    <message>
        <source>--serial %1 holds a NUL byte (\x00): the drivers take a serial number only up to its first NUL, so it would name another device.</source>
        <translation>--serial %1 holds a NUL byte (\x00): the drivers take a serial number only up to its first NUL, so it would name another device.</translation>
    </message>
    <message>
        <source>Open the QRT USB Interface with this USB serial number, not the first one found: as qrt-loader-cli list shows it, or as printed on the device&apos;s label.</source>
        <translation>Open the QRT USB Interface with this USB serial number, not the first one found: as qrt-loader-cli list shows it, or as printed on the device&apos;s label.</translation>
    </message>
    <message>
        <source>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as qrt-loader-cli list shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</source>
        <translation>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as qrt-loader-cli list shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</translation>
    </message>
    <message>
        <source>(no image in this build)</source>
        <translation>(no image in this build)</translation>
    </message>
    <message>
        <source>(%1 bytes, %2 blocks, SHA-256 %3)</source>
        <translation>(%1 bytes, %2 blocks, SHA-256 %3)</translation>
    </message>
    <message>
        <source>%1 %2 %3, carrying demonstration image %4 %5, not firmware: it works only with the simulated device (--simulate)</source>
        <translation>%1 %2 %3, carrying demonstration image %4 %5, not firmware: it works only with the simulated device (--simulate)</translation>
    </message>
    <message>
        <source>%1 %2, carrying firmware %3 %4</source>
        <translation>%1 %2, carrying firmware %3 %4</translation>
    </message>
    <message>
        <source>The language of the texts, instead of the system&apos;s: en for English, ru for Russian, C for the texts as written (Russian in the window, English on the command line); another language keeps them as written. Output for scripts (--json, the trace, the log) is never translated.</source>
        <translation>The language of the texts, instead of the system&apos;s: en for English, ru for Russian, C for the texts as written (Russian in the window, English on the command line); another language keeps them as written. Output for scripts (--json, the trace, the log) is never translated.</translation>
    </message>
    <message>
        <source>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see qrt-loader-cli help simulate).</source>
        <translation>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see qrt-loader-cli help simulate).</translation>
    </message>
    <message>
        <source>--driver is for real devices: the simulated ones of --simulate and --simulate-device need no driver.</source>
        <translation>--driver is for real devices: the simulated ones of --simulate and --simulate-device need no driver.</translation>
    </message>
</context>
<context>
    <name>qrt::Record</name>
    <message>
        <source>%1 The upload of %2 is kept in the spool %3 and written to the record when it can be.</source>
        <translation>%1 The upload of %2 is kept in the spool %3 and written to the record when it can be.</translation>
    </message>
    <message>
        <source>The upload of %1 could not be kept: %2 %3</source>
        <translation>The upload of %1 could not be kept: %2 %3</translation>
    </message>
    <message>
        <source>Neither the record nor its spool can keep a result now: %1 %2</source>
        <translation>Neither the record nor its spool can keep a result now: %1 %2</translation>
    </message>
    <message>
        <source>%1 holds no production record.</source>
        <translation>%1 holds no production record.</translation>
    </message>
    <message>
        <source>The record %1 could not be read: %2</source>
        <translation>The record %1 could not be read: %2</translation>
    </message>
    <message>
        <source>The spool folder %1 cannot be made, so results cannot be kept there.</source>
        <translation>The spool folder %1 cannot be made, so results cannot be kept there.</translation>
    </message>
    <message>
        <source>The spool %1 could not keep the upload of %2: %3</source>
        <translation>The spool %1 could not keep the upload of %2: %3</translation>
    </message>
    <message>
        <source>The spool&apos;s file %1 is in the record now but could not be removed: %2</source>
        <translation>The spool&apos;s file %1 is in the record now but could not be removed: %2</translation>
    </message>
    <message>
        <source>The spool %1 cannot keep results: %2</source>
        <translation>The spool %1 cannot keep results: %2</translation>
    </message>
    <message>
        <source>No record was asked for.</source>
        <translation>No record was asked for.</translation>
    </message>
    <message>
        <source>Qt&apos;s PostgreSQL driver (QPSQL) is not installed, so the record %1 cannot be reached (on Debian it is the package libqt6sql6-psql; the Windows build records into SQLite files only).</source>
        <translation>Qt&apos;s PostgreSQL driver (QPSQL) is not installed, so the record %1 cannot be reached (on Debian it is the package libqt6sql6-psql; the Windows build records into SQLite files only).</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver (QSQLITE) is not installed, so the record %1 cannot be opened (on Debian it is the package libqt6sql6-sqlite).</source>
        <translation>Qt&apos;s SQLite driver (QSQLITE) is not installed, so the record %1 cannot be opened (on Debian it is the package libqt6sql6-sqlite).</translation>
    </message>
    <message>
        <source>There is no record at %1.</source>
        <translation>There is no record at %1.</translation>
    </message>
    <message>
        <source>The record %1 cannot be reached: %2</source>
        <translation>The record %1 cannot be reached: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot be opened: %2</source>
        <translation>The record %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot be used now: %2</source>
        <translation>The record %1 cannot be used now: %2</translation>
    </message>
    <message>
        <source>The file %1 is not a record this program can use: %2</source>
        <translation>The file %1 is not a record this program can use: %2</translation>
    </message>
    <message>
        <source>The record %1 was made by a newer program (its schema is version %2; this program knows up to version %3): nothing is written to it. Use a newer qrt-loader, or another record.</source>
        <translation>The record %1 was made by a newer program (its schema is version %2; this program knows up to version %3): nothing is written to it. Use a newer qrt-loader, or another record.</translation>
    </message>
    <message>
        <source>The record %1 cannot be read now: %2</source>
        <translation>The record %1 cannot be read now: %2</translation>
    </message>
    <message>
        <source>%1 holds tables that are not a production record of this program&apos;s (no schema version): nothing is written to it.</source>
        <translation>%1 holds tables that are not a production record of this program&apos;s (no schema version): nothing is written to it.</translation>
    </message>
    <message>
        <source>The record %1 has no valid schema version: nothing is written to it.</source>
        <translation>The record %1 has no valid schema version: nothing is written to it.</translation>
    </message>
    <message>
        <source>The record %1 cannot be made ready: %2</source>
        <translation>The record %1 cannot be made ready: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot use write-ahead logging (journal mode %2), which several writers and readers need.</source>
        <translation>The record %1 cannot use write-ahead logging (journal mode %2), which several writers and readers need.</translation>
    </message>
    <message>
        <source>The record %1 did not take the upload of %2: %3</source>
        <translation>The record %1 did not take the upload of %2: %3</translation>
    </message>
    <message>
        <source>The record %1 does not answer: %2</source>
        <translation>The record %1 does not answer: %2</translation>
    </message>
    <message>
        <source>The spool&apos;s file %1 is not an upload this program can read: it is left there.</source>
        <translation>The spool&apos;s file %1 is not an upload this program can read: it is left there.</translation>
    </message>
</context>
<context>
    <name>qrt::RecordTarget</name>
    <message>
        <source>The record&apos;s address carries a password (user:password@): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</source>
        <translation>The record&apos;s address carries a password (user:password@): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</translation>
    </message>
    <message>
        <source>The record&apos;s address is not a PostgreSQL URI libpq takes: %1 is malformed.</source>
        <translation>The record&apos;s address is not a PostgreSQL URI libpq takes: %1 is malformed.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a malformed %-escape (or an encoded zero byte) in its %1 part.</source>
        <translation>The record&apos;s address has a malformed %-escape (or an encoded zero byte) in its %1 part.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a %1 that is not valid UTF-8.</source>
        <translation>The record&apos;s address has a %1 that is not valid UTF-8.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a &apos;;&apos; in its %1 value, which Qt&apos;s PostgreSQL driver cannot pass on.</source>
        <translation>The record&apos;s address has a &apos;;&apos; in its %1 value, which Qt&apos;s PostgreSQL driver cannot pass on.</translation>
    </message>
    <message>
        <source>The record&apos;s address gives %1 twice.</source>
        <translation>The record&apos;s address gives %1 twice.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a port that is not a number.</source>
        <translation>The record&apos;s address has a port that is not a number.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a parameter without keyword=value.</source>
        <translation>The record&apos;s address has a parameter without keyword=value.</translation>
    </message>
    <message>
        <source>The record&apos;s address carries a password (%1=): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</source>
        <translation>The record&apos;s address carries a password (%1=): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</translation>
    </message>
    <message>
        <source>The record&apos;s address has ssl= with a value other than true.</source>
        <translation>The record&apos;s address has ssl= with a value other than true.</translation>
    </message>
    <message>
        <source>The record&apos;s address has the parameter %1, which is not one of libpq&apos;s connection keywords.</source>
        <translation>The record&apos;s address has the parameter %1, which is not one of libpq&apos;s connection keywords.</translation>
    </message>
    <message>
        <source>the host part</source>
        <translation>the host part</translation>
    </message>
    <message>
        <source>a parameter&apos;s keyword</source>
        <translation>a parameter&apos;s keyword</translation>
    </message>
    <message>
        <source>The record&apos;s target is empty: give an SQLite file, a postgresql:// address or none.</source>
        <translation>The record&apos;s target is empty: give an SQLite file, a postgresql:// address or none.</translation>
    </message>
    <message>
        <source>The record&apos;s target %1 names a kind of database this program does not record into: give an SQLite file or a postgresql:// address.</source>
        <translation>The record&apos;s target %1 names a kind of database this program does not record into: give an SQLite file or a postgresql:// address.</translation>
    </message>
    <message>
        <source>The record&apos;s file name %1 is not valid UTF-8, which Qt&apos;s SQLite driver needs.</source>
        <translation>The record&apos;s file name %1 is not valid UTF-8, which Qt&apos;s SQLite driver needs.</translation>
    </message>
    <message>
        <source>The folder %1 for the station&apos;s record cannot be made.</source>
        <translation>The folder %1 for the station&apos;s record cannot be made.</translation>
    </message>
</context>
<context>
    <name>qrt::StationPolicy</name>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number cannot be read. %2</source>
        <translation>The QRT USB Interface at %1 is left alone: its serial number cannot be read. %2</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number cannot be read.</source>
        <translation>The QRT USB Interface at %1 is left alone: its serial number cannot be read.</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number %2 holds a NUL byte, and no driver opens a device by such a serial number.</source>
        <translation>The QRT USB Interface at %1 is left alone: its serial number %2 holds a NUL byte, and no driver opens a device by such a serial number.</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: another attached device has its serial number %2, so the two cannot be told apart; flash them one at a time.</source>
        <translation>The QRT USB Interface at %1 is left alone: another attached device has its serial number %2, so the two cannot be told apart; flash them one at a time.</translation>
    </message>
</context>
<context>
    <name>qrt::StationTile</name>
    <message>
        <source>ОЖИДАНИЕ</source>
        <translation>WAITING</translation>
    </message>
    <message>
        <source>ЗАПИСЬ</source>
        <translation>WRITING</translation>
    </message>
    <message>
        <source>ПРОВЕРКА</source>
        <translation>CHECKING</translation>
    </message>
    <message>
        <source>ГОТОВО</source>
        <translation>DONE</translation>
    </message>
    <message>
        <source>ОШИБКА</source>
        <translation>FAILED</translation>
    </message>
    <message>
        <source>ПРЕРВАНО</source>
        <translation>INTERRUPTED</translation>
    </message>
    <message>
        <source>НЕ ТРОГАЕМ</source>
        <translation>LEFT ALONE</translation>
    </message>
    <message>
        <source>Ход загрузки %1</source>
        <translation>Upload progress of %1</translation>
    </message>
    <message>
        <source>Загрузка завершена: в устройстве версия %1.</source>
        <translation>Upload complete: the device now holds version %1.</translation>
    </message>
    <message>
        <source>Время: %1</source>
        <translation>Time: %1</translation>
    </message>
    <message>
        <source>Отключите устройство.</source>
        <translation>Unplug the device.</translation>
    </message>
    <message>
        <source>Подключено: %1</source>
        <translation>Plugged in at: %1</translation>
    </message>
    <message>
        <source>Версия: %1 → %2</source>
        <translation>Version: %1 → %2</translation>
    </message>
    <message>
        <source>Устройство %1: %2</source>
        <translation>Device %1: %2</translation>
    </message>
    <message>
        <source>Результат ждёт в буфере, пока база учёта не сможет его принять. %1</source>
        <translation>The result waits in the spool until the record can take it. %1</translation>
    </message>
    <message>
        <source>Результат не записан ни в базу учёта, ни в буфер. %1</source>
        <translation>The result is neither in the record nor in the spool. %1</translation>
    </message>
</context>
<context>
    <name>qrt::StationWindow</name>
    <message>
        <source>Загружаемая версия: %1</source>
        <translation>Version to load: %1</translation>
    </message>
    <message>
        <source>SHA-256 образа: %1</source>
        <translation>Image SHA-256: %1</translation>
    </message>
    <message>
        <source>Драйвер: %1</source>
        <translation>Driver: %1</translation>
    </message>
    <message>
        <source>Остановить после этих</source>
        <translation>Stop after these</translation>
    </message>
    <message>
        <source>Состояние станции</source>
        <translation>Station state</translation>
    </message>
    <message>
        <source>Итоги</source>
        <translation>Totals</translation>
    </message>
    <message>
        <source>Ожидание устройств: подключите QRT USB Interface, и он будет прошит.</source>
        <translation>Waiting for devices: plug a QRT USB Interface in and it will be flashed.</translation>
    </message>
    <message>
        <source>Запись ведётся в: %1</source>
        <translation>Recording to: %1</translation>
    </message>
    <message>
        <source>Прервать загрузки</source>
        <translation>Interrupt the uploads</translation>
    </message>
    <message>
        <source>Остановка: идущие загрузки завершаются, новые не начинаются. Повторный запрос прервёт их.</source>
        <translation>Stopping: the running uploads finish, no new one starts. Asking again interrupts them.</translation>
    </message>
    <message>
        <source>Загрузки прерваны: каждая плитка говорит, с чем осталось устройство.</source>
        <translation>Uploads interrupted: each tile says what its device was left with.</translation>
    </message>
    <message>
        <source>Станция остановлена: новые устройства не прошиваются.</source>
        <translation>Station stopped: new devices are not flashed.</translation>
    </message>
    <message>
        <source>Идут загрузки: %1. Закрыть окно, когда они завершатся? Новые загрузки не начнутся; повторный запрос на закрытие прервёт их.</source>
        <translation>Uploads running: %1. Close the window once they have finished? No new upload starts; asking to close again interrupts them.</translation>
    </message>
    <message>
        <source>Закрыть после завершения</source>
        <translation>Close when finished</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Готово: %1    Ошибки: %2    Идёт запись: %3</source>
        <translation>Done: %1    Failed: %2    Writing: %3</translation>
    </message>
    <message>
        <source>QRT USB Interface loader — станция</source>
        <translation>QRT USB Interface loader — station</translation>
    </message>
    <message>
        <source>Новые устройства не прошиваются: результат некуда сохранить. %1 Устройство будет прошито, как только это станет возможно.</source>
        <translation>New devices are not flashed: there is nowhere to keep their results. %1 A device is flashed as soon as its result can be kept.</translation>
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
    <name>qrt::UnitRecord</name>
    <message>
        <source>Each unit&apos;s upload is recorded in %1 (--db TARGET records elsewhere, --db none not at all).</source>
        <translation>Each unit&apos;s upload is recorded in %1 (--db TARGET records elsewhere, --db none not at all).</translation>
    </message>
    <message>
        <source>Each unit&apos;s upload is recorded in %1.</source>
        <translation>Each unit&apos;s upload is recorded in %1.</translation>
    </message>
    <message>
        <source>%1 Results are kept in the spool %2 until the record can take them.</source>
        <translation>%1 Results are kept in the spool %2 until the record can take them.</translation>
    </message>
    <message>
        <source>%1 upload that waited in the spool is in the record now.</source>
        <translation>%1 upload that waited in the spool is in the record now.</translation>
    </message>
    <message>
        <source>%1 uploads that waited in the spool are in the record now.</source>
        <translation>%1 uploads that waited in the spool are in the record now.</translation>
    </message>
    <message>
        <source>The uploads of %1 wait in the spool %2: they are written to the record %3 as soon as a run that records there can reach it.</source>
        <translation>The uploads of %1 wait in the spool %2: they are written to the record %3 as soon as a run that records there can reach it.</translation>
    </message>
    <message>
        <source>The record %1 lacks the uploads of %2, and the spool could not keep them either, so they are lost to the record: %3</source>
        <translation>The record %1 lacks the uploads of %2, and the spool could not keep them either, so they are lost to the record: %3</translation>
    </message>
    <message>
        <source>the record %1 and its spool could not keep this upload (%2)</source>
        <translation>the record %1 and its spool could not keep this upload (%2)</translation>
    </message>
</context>
<context>
    <name>qrt::UploadLog</name>
    <message>
        <source>The log file &quot;%1&quot; could not take the line of this upload (%2).</source>
        <translation>The log file &quot;%1&quot; could not take the line of this upload (%2).</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; could not take the line of %2 (%3).</source>
        <translation>The log file &quot;%1&quot; could not take the line of %2 (%3).</translation>
    </message>
    <message>
        <source>the log file &quot;%1&quot; could not take the line of this upload (%2)</source>
        <translation>the log file &quot;%1&quot; could not take the line of this upload (%2)</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; cannot be opened for appending (%2), so no device was touched.</source>
        <translation>The log file &quot;%1&quot; cannot be opened for appending (%2), so no device was touched.</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; cannot be written on this system.</source>
        <translation>The log file &quot;%1&quot; cannot be written on this system.</translation>
    </message>
    <message>
        <source>%1; the part written could not be cut off again: %2</source>
        <translation>%1; the part written could not be cut off again: %2</translation>
    </message>
    <message>
        <source>it could not be synced to the disk: %1</source>
        <translation>it could not be synced to the disk: %1</translation>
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
    <message>
        <source>the trace file &quot;%1&quot; could not be written in full: %2.</source>
        <translation>the trace file &quot;%1&quot; could not be written in full: %2.</translation>
    </message>
    <message>
        <source>Open the station window: every attached QRT USB Interface is flashed as soon as it appears, each on a tile of its own, and then left alone until it is unplugged.</source>
        <translation>Open the station window: every attached QRT USB Interface is flashed as soon as it appears, each on a tile of its own, and then left alone until it is unplugged.</translation>
    </message>
    <message>
        <source>--trace does not go with --station: a trace is of one device&apos;s wire; see --help.</source>
        <translation>--trace does not go with --station: a trace is of one device&apos;s wire; see --help.</translation>
    </message>
    <message>
        <source>With --station: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station records into its own file in the user&apos;s data folder.</source>
        <translation>With --station: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station records into its own file in the user&apos;s data folder.</translation>
    </message>
    <message>
        <source>With --station: the station&apos;s name in the production record (default: this machine&apos;s host name).</source>
        <translation>With --station: the station&apos;s name in the production record (default: this machine&apos;s host name).</translation>
    </message>
    <message>
        <source>--%1 goes only with --station: the production record is the station window&apos;s; see --help.</source>
        <translation>--%1 goes only with --station: the production record is the station window&apos;s; see --help.</translation>
    </message>
    <message>
        <source>--station-name needs a name; an empty one is none.</source>
        <translation>--station-name needs a name; an empty one is none.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::CommandLine</name>
    <message>
        <source>See %1 --help.</source>
        <translation>See %1 --help.</translation>
    </message>
    <message>
        <source>QRT USB Interface loader, command line: shows the device&apos;s versions or writes the carried firmware into it, without a display.
Without --simulate it looks for the real device through the driver that --driver chooses.</source>
        <translation>QRT USB Interface loader, command line: shows the device&apos;s versions or writes the carried firmware into it, without a display.
Without --simulate it looks for the real device through the driver that --driver chooses.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>Show the program&apos;s version and the firmware it carries.</source>
        <translation>Show the program&apos;s version and the firmware it carries.</translation>
    </message>
    <message>
        <source>Show no progress: only the result and what went wrong.</source>
        <translation>Show no progress: only the result and what went wrong.</translation>
    </message>
    <message>
        <source>How long to wait for the device to be opened before giving up (default 0.5, as the window does).</source>
        <translation>How long to wait for the device to be opened before giving up (default 0.5, as the window does).</translation>
    </message>
    <message>
        <source>Write one JSON object per line on standard output instead of human text.</source>
        <translation>Write one JSON object per line on standard output instead of human text.</translation>
    </message>
    <message>
        <source>upload: every attached QRT USB Interface at once, each on its own link.</source>
        <translation>upload: every attached QRT USB Interface at once, each on its own link.</translation>
    </message>
    <message>
        <source>upload, station: append one JSON line per device per upload to FILE (time, serial number, location, versions, the carried image&apos;s SHA-256, result, exit code, failed block, duration), each synced to the disk before the device is reported done.</source>
        <translation>upload, station: append one JSON line per device per upload to FILE (time, serial number, location, versions, the carried image&apos;s SHA-256, result, exit code, failed block, duration), each synced to the disk before the device is reported done.</translation>
    </message>
    <message>
        <source>-q asks for less output and -v for more: give one of them.</source>
        <translation>-q asks for less output and -v for more: give one of them.</translation>
    </message>
    <message>
        <source>One command at a time; &quot;%1&quot; is one too many.</source>
        <translation>One command at a time; &quot;%1&quot; is one too many.</translation>
    </message>
    <message>
        <source>--log needs the name of a file; an empty name is none.</source>
        <translation>--log needs the name of a file; an empty name is none.</translation>
    </message>
    <message>
        <source>--wait takes a number of seconds from 0 to %1, not &quot;%2&quot;.</source>
        <translation>--wait takes a number of seconds from 0 to %1, not &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>upload (without --all)</source>
        <translation>upload (without --all)</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 does not go with %2: give it with %3.</source>
        <translation>%1 does not go with %2: give it with %3.</translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation>Exit codes:</translation>
    </message>
    <message>
        <source>Connect, greet the device and print the loader&apos;s version, the version now in
the device and the version this program carries; then leave the device as it
was: rewrite its version record with the version it reported, and restart it.</source>
        <translation>Connect, greet the device and print the loader&apos;s version, the version now in
the device and the version this program carries; then leave the device as it
was: rewrite its version record with the version it reported, and restart it.</translation>
    </message>
    <message>
        <source>Connect, greet, write the carried image in 64-byte blocks, have the device
confirm its check value, write the version record, read the versions back and
restart the device. With --all: every attached QRT USB Interface at once, each
on its own link, with a table of the results at the end.</source>
        <translation>Connect, greet, write the carried image in 64-byte blocks, have the device
confirm its check value, write the version record, read the versions back and
restart the device. With --all: every attached QRT USB Interface at once, each
on its own link, with a table of the results at the end.</translation>
    </message>
    <message>
        <source>Every attached FTDI device, one line each: serial number, description,
location, whether it is a QRT USB Interface and whether this user may open it.</source>
        <translation>Every attached FTDI device, one line each: serial number, description,
location, whether it is a QRT USB Interface and whether this user may open it.</translation>
    </message>
    <message>
        <source>A production station: waits for devices and uploads to each QRT USB Interface
as soon as it appears, prints its result and leaves that unit alone until it has
been unplugged. Runs until Ctrl+C, which lets running uploads finish (a second
Ctrl+C interrupts them), then prints the session&apos;s totals.</source>
        <translation>A production station: waits for devices and uploads to each QRT USB Interface
as soon as it appears, prints its result and leaves that unit alone until it has
been unplugged. Runs until Ctrl+C, which lets running uploads finish (a second
Ctrl+C interrupts them), then prints the session&apos;s totals.</translation>
    </message>
    <message>
        <source>This help; help COMMAND for one command and the options it takes,
help simulate for the simulated device&apos;s fault plans, help output
for what the program writes where.</source>
        <translation>This help; help COMMAND for one command and the options it takes,
help simulate for the simulated device&apos;s fault plans, help output
for what the program writes where.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>Output:
  Versions and the result go to standard output, progress and failures to standard error
  (a redrawn progress bar when it is a terminal, plain lines otherwise). Every failure is
  one sentence that says what happened and what to try, followed by the window&apos;s status
  text where it has one. With --json, standard output carries one JSON object per line,
  each with an &quot;event&quot; field: versions, blocks, block (one per acknowledged block),
  status, message, warning and, last, result (with &quot;exit&quot;). With several devices
  (upload --all, station) every device&apos;s event carries &quot;serial&quot;, and the last line is a
  summary event; list --json gives one device event per device.

Trace lines (--trace FILE):
  &lt;ms since start&gt; &lt;TX|RX&gt; &lt;raw frame bytes in hex&gt; | &lt;payload in hex&gt; | &lt;meaning&gt;
</source>
        <translation>Output:
  Versions and the result go to standard output, progress and failures to standard error
  (a redrawn progress bar when it is a terminal, plain lines otherwise). Every failure is
  one sentence that says what happened and what to try, followed by the window&apos;s status
  text where it has one. With --json, standard output carries one JSON object per line,
  each with an &quot;event&quot; field: versions, blocks, block (one per acknowledged block),
  status, message, warning and, last, result (with &quot;exit&quot;). With several devices
  (upload --all, station) every device&apos;s event carries &quot;serial&quot;, and the last line is a
  summary event; list --json gives one device event per device.

Trace lines (--trace FILE):
  &lt;ms since start&gt; &lt;TX|RX&gt; &lt;raw frame bytes in hex&gt; | &lt;payload in hex&gt; | &lt;meaning&gt;
</translation>
    </message>
    <message>
        <source>help takes one topic; &quot;%1&quot; is one too many.</source>
        <translation>help takes one topic; &quot;%1&quot; is one too many.</translation>
    </message>
    <message>
        <source>Unknown help topic &quot;%1&quot;; did you mean %2?</source>
        <translation>Unknown help topic &quot;%1&quot;; did you mean %2?</translation>
    </message>
    <message>
        <source>Unknown option %1; did you mean %2?</source>
        <translation>Unknown option %1; did you mean %2?</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;; did you mean %2?</source>
        <translation>Unknown command &quot;%1&quot;; did you mean %2?</translation>
    </message>
    <message>
        <source>Reads the production record (--db, or the station&apos;s own file) and prints its
uploads, oldest first, chosen by --serial, --station, --result, --carried,
--since and --until: a table, --json (one object per line) or --csv. With
--summary: the uploads and units per day, station, carried version and result,
and how many failed at which block. Never writes to the record.</source>
        <translation>Reads the production record (--db, or the station&apos;s own file) and prints its
uploads, oldest first, chosen by --serial, --station, --result, --carried,
--since and --until: a table, --json (one object per line) or --csv. With
--summary: the uploads and units per day, station, carried version and result,
and how many failed at which block. Never writes to the record.</translation>
    </message>
    <message>
        <source>Production record:
  upload, upload --all and station record each unit&apos;s upload with --db TARGET, committed
  before the unit is reported done. TARGET is an SQLite file&apos;s path or a PostgreSQL URI
  in libpq&apos;s form (postgresql://[user@][host][:port]/dbname[?param=value&amp;...], a Unix
  socket folder as host=); a password never goes in it: PostgreSQL&apos;s password file
  (~/.pgpass) or service file gives it. The station records into its own SQLite file
  in the user&apos;s data folder unless --db says otherwise; --db none records nothing. A
  result the record cannot take waits in a spool in the user&apos;s data folder and is
  written as soon as the record can take it.
</source>
        <translation>Production record:
  upload, upload --all and station record each unit&apos;s upload with --db TARGET, committed
  before the unit is reported done. TARGET is an SQLite file&apos;s path or a PostgreSQL URI
  in libpq&apos;s form (postgresql://[user@][host][:port]/dbname[?param=value&amp;...], a Unix
  socket folder as host=); a password never goes in it: PostgreSQL&apos;s password file
  (~/.pgpass) or service file gives it. The station records into its own SQLite file
  in the user&apos;s data folder unless --db says otherwise; --db none records nothing. A
  result the record cannot take waits in a spool in the user&apos;s data folder and is
  written as soon as the record can take it.
</translation>
    </message>
    <message>
        <source>Unknown help topic &quot;%1&quot;: use info, upload, list, station, report, simulate or output.</source>
        <translation>Unknown help topic &quot;%1&quot;: use info, upload, list, station, report, simulate or output.</translation>
    </message>
    <message>
        <source>info, upload, list, station, report or help (see Commands below).</source>
        <translation>info, upload, list, station, report or help (see Commands below).</translation>
    </message>
    <message>
        <source>upload, station, report: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station and the report use the station&apos;s own file in the user&apos;s data folder.</source>
        <translation>upload, station, report: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station and the report use the station&apos;s own file in the user&apos;s data folder.</translation>
    </message>
    <message>
        <source>upload, station: the station&apos;s name in the production record (default: this machine&apos;s host name).</source>
        <translation>upload, station: the station&apos;s name in the production record (default: this machine&apos;s host name).</translation>
    </message>
    <message>
        <source>report: only the uploads of the station NAME.</source>
        <translation>report: only the uploads of the station NAME.</translation>
    </message>
    <message>
        <source>report: only the uploads that succeeded (ok) or failed (failed).</source>
        <translation>report: only the uploads that succeeded (ok) or failed (failed).</translation>
    </message>
    <message>
        <source>report: only the uploads of the carried version VERSION (3.1).</source>
        <translation>report: only the uploads of the carried version VERSION (3.1).</translation>
    </message>
    <message>
        <source>report: only the uploads that ended at or after TIME (a day, 2026-12-21, or a time, 2026-12-21T08:30; UTC unless it says +HH:MM).</source>
        <translation>report: only the uploads that ended at or after TIME (a day, 2026-12-21, or a time, 2026-12-21T08:30; UTC unless it says +HH:MM).</translation>
    </message>
    <message>
        <source>report: only the uploads that ended before TIME (a day given is included whole).</source>
        <translation>report: only the uploads that ended before TIME (a day given is included whole).</translation>
    </message>
    <message>
        <source>report: comma-separated values (RFC 4180) with a header line, for a spreadsheet.</source>
        <translation>report: comma-separated values (RFC 4180) with a header line, for a spreadsheet.</translation>
    </message>
    <message>
        <source>report: the totals per day, station, carried version and result, and the failed blocks per station.</source>
        <translation>report: the totals per day, station, carried version and result, and the failed blocks per station.</translation>
    </message>
    <message>
        <source>No command given: use info, upload, list, station, report or help.</source>
        <translation>No command given: use info, upload, list, station, report or help.</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;: use info, upload, list, station, report or help.</source>
        <translation>Unknown command &quot;%1&quot;: use info, upload, list, station, report or help.</translation>
    </message>
    <message>
        <source>--station-name needs a name; an empty one is none.</source>
        <translation>--station-name needs a name; an empty one is none.</translation>
    </message>
    <message>
        <source>--json and --csv are two forms of one report: give one of them.</source>
        <translation>--json and --csv are two forms of one report: give one of them.</translation>
    </message>
    <message>
        <source>--result takes ok or failed, not &quot;%1&quot;.</source>
        <translation>--result takes ok or failed, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--%1 takes a day (2026-12-21) or a time (2026-12-21T08:30), not &quot;%2&quot;.</source>
        <translation>--%1 takes a day (2026-12-21) or a time (2026-12-21T08:30), not &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Interrupts</name>
    <message>
        <source>the program did not stop by itself after the interrupt.</source>
        <translation>the program did not stop by itself after the interrupt.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Many</name>
    <message>
        <source>uploading</source>
        <translation>uploading</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>starting</translation>
    </message>
    <message>
        <source>loader %1, current %2, carried %3</source>
        <translation>loader %1, current %2, carried %3</translation>
    </message>
    <message>
        <source>done: version %1 in %2</source>
        <translation>done: version %1 in %2</translation>
    </message>
    <message>
        <source>%1 (status: %2)</source>
        <translation>%1 (status: %2)</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>serial</translation>
    </message>
    <message>
        <source>location</source>
        <translation>location</translation>
    </message>
    <message>
        <source>before</source>
        <translation>before</translation>
    </message>
    <message>
        <source>after</source>
        <translation>after</translation>
    </message>
    <message>
        <source>result</source>
        <translation>result</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>exit</translation>
    </message>
    <message>
        <source>time</source>
        <translation>time</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>may open</source>
        <translation>may open</translation>
    </message>
    <message>
        <source>no access</source>
        <translation>no access</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>other</source>
        <translation>other</translation>
    </message>
    <message>
        <source>No FTDI device is attached.</source>
        <translation>No FTDI device is attached.</translation>
    </message>
    <message>
        <source>note: %1</source>
        <translation>note: %1</translation>
    </message>
    <message>
        <source>Uploading to %1 device through the %2.</source>
        <translation>Uploading to %1 device through the %2.</translation>
    </message>
    <message numerus="yes">
        <source>Uploading to %1 devices through the %2.</source>
        <translation>
            <numerusform>Uploading to %1 device through the %2.</numerusform>
            <numerusform>Uploading to %1 devices through the %2.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 devices failed; the table gives each one&apos;s exit code.</source>
        <translation>%1 of %2 devices failed; the table gives each one&apos;s exit code.</translation>
    </message>
    <message>
        <source>%1 device was left alone, as the warnings above say.</source>
        <translation>%1 device was left alone, as the warnings above say.</translation>
    </message>
    <message>
        <source>%1 devices were left alone, as the warnings above say.</source>
        <translation>%1 devices were left alone, as the warnings above say.</translation>
    </message>
    <message>
        <source>Station: waiting for devices through the %1; plug a QRT USB Interface in to flash it. Ctrl+C ends the session.</source>
        <translation>Station: waiting for devices through the %1; plug a QRT USB Interface in to flash it. Ctrl+C ends the session.</translation>
    </message>
    <message>
        <source>FAILED (exit %1)</source>
        <translation>FAILED (exit %1)</translation>
    </message>
    <message>
        <source>Station session: %1 uploads, %2 succeeded, %3 failed.</source>
        <translation>Station session: %1 uploads, %2 succeeded, %3 failed.</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; lacks the lines of %2 (%3), so the record of the run there is incomplete.</source>
        <translation>The log file &quot;%1&quot; lacks the lines of %2 (%3), so the record of the run there is incomplete.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Outcome</name>
    <message>
        <source>standard output could not be written in full (%1)</source>
        <translation>standard output could not be written in full (%1)</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Record</name>
    <message>
        <source>%1 The upload of %2 waits in the spool until the record can take it.</source>
        <translation>%1 The upload of %2 waits in the spool until the record can take it.</translation>
    </message>
    <message>
        <source>%1 The upload of %2 is not in the record.</source>
        <translation>%1 The upload of %2 is not in the record.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Report</name>
    <message>
        <source>time</source>
        <translation>time</translation>
    </message>
    <message>
        <source>station</source>
        <translation>station</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>serial</translation>
    </message>
    <message>
        <source>location</source>
        <translation>location</translation>
    </message>
    <message>
        <source>before</source>
        <translation>before</translation>
    </message>
    <message>
        <source>after</source>
        <translation>after</translation>
    </message>
    <message>
        <source>carried</source>
        <translation>carried</translation>
    </message>
    <message>
        <source>result</source>
        <translation>result</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>exit</translation>
    </message>
    <message>
        <source>block</source>
        <translation>block</translation>
    </message>
    <message>
        <source>time (ms)</source>
        <translation>time (ms)</translation>
    </message>
    <message>
        <source>day</source>
        <translation>day</translation>
    </message>
    <message>
        <source>uploads</source>
        <translation>uploads</translation>
    </message>
    <message>
        <source>units</source>
        <translation>units</translation>
    </message>
    <message>
        <source>failed block</source>
        <translation>failed block</translation>
    </message>
    <message>
        <source>report reads a record: --db none names none.</source>
        <translation>report reads a record: --db none names none.</translation>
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
    <message numerus="yes">
        <source>Writing %1 blocks of %2 bytes.</source>
        <translation>
            <numerusform>Writing %1 block of %2 bytes.</numerusform>
            <numerusform>Writing %1 blocks of %2 bytes.</numerusform>
        </translation>
    </message>
    <message>
        <source>The device was left at version %1 and restarted.</source>
        <translation>The device was left at version %1 and restarted.</translation>
    </message>
    <message numerus="yes">
        <source>Upload complete: %1 blocks written and checked; the device now reports version %2 and was restarted.</source>
        <translation>
            <numerusform>Upload complete: %1 block written and checked; the device now reports version %2 and was restarted.</numerusform>
            <numerusform>Upload complete: %1 blocks written and checked; the device now reports version %2 and was restarted.</numerusform>
        </translation>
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
    <message>
        <source>device: %1</source>
        <translation>device: %1</translation>
    </message>
    <message>
        <source>The device %1 was left at version %2 and restarted.</source>
        <translation>The device %1 was left at version %2 and restarted.</translation>
    </message>
    <message numerus="yes">
        <source>Upload complete: %1 blocks written and checked; the device %2 now reports version %3 and was restarted.</source>
        <translation>
            <numerusform>Upload complete: %1 block written and checked; the device %2 now reports version %3 and was restarted.</numerusform>
            <numerusform>Upload complete: %1 blocks written and checked; the device %2 now reports version %3 and was restarted.</numerusform>
        </translation>
    </message>
    <message>
        <source>Carried image:   %1 bytes, %2 blocks, SHA-256 %3</source>
        <translation>Carried image:   %1 bytes, %2 blocks, SHA-256 %3</translation>
    </message>
    <message>
        <source>Carried version %1: %2 bytes, %3 blocks, SHA-256 %4.</source>
        <translation>Carried version %1: %2 bytes, %3 blocks, SHA-256 %4.</translation>
    </message>
    <message>
        <source>%1 blocks/s</source>
        <translation>%1 blocks/s</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>%1 left</translation>
    </message>
</context>
<context>
    <name>qrt::sim::FaultPlan</name>
    <message>
        <source>Fault plan of the simulated device: comma-separated items; empty for a healthy device.
  absent              no device on the bus at all
  appear-after:MS     the device comes onto the bus MS ms after start
  other-device        another device of the chip family (&quot;FT232R USB UART&quot;) is attached too
  description:TEXT    the device&apos;s USB description is TEXT, not &quot;QRT USB Interface&quot;; any
                      byte as \xNN, a backslash as \\, a comma as \x2c, a space as \x20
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
  description:TEXT    the device&apos;s USB description is TEXT, not &quot;QRT USB Interface&quot;; any
                      byte as \xNN, a backslash as \\, a comma as \x2c, a space as \x20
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
