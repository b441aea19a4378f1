<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru">
<context>
    <name>TForm1</name>
    <message>
        <source>Версия загрузчика</source>
        <translation>Версия загрузчика</translation>
    </message>
    <message>
        <source>Текущая версия</source>
        <translation>Текущая версия</translation>
    </message>
    <message>
        <source>Загружаемая версия</source>
        <translation>Загружаемая версия</translation>
    </message>
    <message>
        <source>Загрузка</source>
        <translation>Загрузка</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>qrt::AccessFix</name>
    <message>
        <source>The rule opens the device to the user logged in at the seat and to the members of the group plugdev: over SSH or without a seat, add this user to it (&quot;sudo usermod -aG plugdev $USER&quot;, then log in again).</source>
        <translation>Правило открывает устройство пользователю, вошедшему за этим рабочим местом, и членам группы plugdev: при работе через SSH или без рабочего места добавьте этого пользователя в группу («sudo usermod -aG plugdev $USER», затем войдите в систему заново).</translation>
    </message>
    <message>
        <source>The QRT USB Interface is attached but this user may not open it: the udev rule %1 is installed; run &quot;sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger&quot;, then unplug and replug the device. %2</source>
        <translation>QRT USB Interface подключён, но этому пользователю нельзя его открыть: правило udev %1 установлено; выполните «sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger», затем отключите устройство и подключите снова. %2</translation>
    </message>
    <message>
        <source>The QRT USB Interface is attached but this user may not open it: copy %1 to %2, run &quot;sudo udevadm control --reload-rules&quot;, then unplug and replug the device. %3</source>
        <translation>QRT USB Interface подключён, но этому пользователю нельзя его открыть: скопируйте %1 в %2, выполните «sudo udevadm control --reload-rules», затем отключите устройство и подключите снова. %3</translation>
    </message>
</context>
<context>
    <name>qrt::D2xxLibrary</name>
    <message>
        <source>The FTDI D2XX driver library %1 could not be loaded (%2); no device can be opened.</source>
        <translation>Не удалось загрузить библиотеку драйвера FTDI D2XX %1 (%2); ни одно устройство не может быть открыто.</translation>
    </message>
    <message>
        <source>The FTDI D2XX driver library %1 was found but lacks %2; no device can be opened.</source>
        <translation>Библиотека драйвера FTDI D2XX %1 найдена, но в ней нет %2; ни одно устройство не может быть открыто.</translation>
    </message>
</context>
<context>
    <name>qrt::DeviceLink</name>
    <message>
        <source>simulated device</source>
        <translation>имитацию устройства</translation>
    </message>
    <message>
        <source>The fault plan &quot;%1&quot; is not valid: %2</source>
        <translation>План неисправностей «%1» неверен: %2</translation>
    </message>
    <message>
        <source>given driver</source>
        <translation>заданный драйвер</translation>
    </message>
    <message>
        <source>This build has no libftdi1 driver: use --driver d2xx or --driver auto.</source>
        <translation>В этой сборке нет драйвера libftdi1: используйте --driver d2xx или --driver auto.</translation>
    </message>
    <message>
        <source>D2XX library %1</source>
        <translation>библиотеку D2XX %1</translation>
    </message>
    <message>
        <source>libftdi1 driver</source>
        <translation>драйвер libftdi1</translation>
    </message>
    <message>
        <source>The link thread did not end within %1.</source>
        <translation>Поток связи не завершился за %1.</translation>
    </message>
    <message>
        <source>The trace file &quot;%1&quot; could not be written in full: %2.</source>
        <translation>Файл трассировки «%1» не удалось записать полностью: %2.</translation>
    </message>
    <message>
        <source>the trace file &quot;%1&quot; could not be written in full (%2)</source>
        <translation>файл трассировки «%1» не удалось записать полностью (%2)</translation>
    </message>
</context>
<context>
    <name>qrt::ExitCodes</name>
    <message>
        <source>success</source>
        <translation>успешно</translation>
    </message>
    <message>
        <source>no device was opened within the wait</source>
        <translation>за время ожидания не открыто ни одно устройство</translation>
    </message>
    <message>
        <source>the device was opened but the greeting could not be sent or the version query was
not answered</source>
        <translation>устройство открыто, но приветствие не удалось отправить или на запрос версии
нет ответа</translation>
    </message>
    <message>
        <source>a block was not acknowledged</source>
        <translation>блок не подтверждён</translation>
    </message>
    <message>
        <source>the device did not confirm the check value</source>
        <translation>устройство не подтвердило контрольное значение</translation>
    </message>
    <message>
        <source>the device stopped answering after the version record: no answer to the version
query after it (upload), no acknowledgement of the record it was given back (info),
or the restart request could not be sent</source>
        <translation>устройство перестало отвечать после записи версии: нет ответа на следующий за ней
запрос версии (upload), нет подтверждения возвращённой ему записи (info) или не
удалось отправить запрос перезапуска</translation>
    </message>
    <message>
        <source>the driver library asked for (--driver d2xx) could not be loaded and no device
was opened</source>
        <translation>не удалось загрузить заданную библиотеку драйвера (--driver d2xx), ни одно
устройство не открыто</translation>
    </message>
    <message>
        <source>the firmware image carried by the program could not be loaded (a broken build)</source>
        <translation>не удалось загрузить образ прошивки, который несёт программа (сборка повреждена)</translation>
    </message>
    <message>
        <source>this is a demonstration build and the device would be reached through a driver:
it writes only to the simulated device (--simulate), so nothing was sent</source>
        <translation>это демонстрационная сборка, а устройство было бы доступно через драйвер: она
пишет только в имитацию устройства (--simulate), поэтому ничего не отправлено</translation>
    </message>
    <message>
        <source>after the version record the device reports a version other than the carried one</source>
        <translation>после записи версии устройство сообщает версию, отличную от загружаемой</translation>
    </message>
    <message>
        <source>--serial names no attached QRT USB Interface, or info or upload without --serial
finds several attached and uses none (the message lists those attached)</source>
        <translation>--serial не называет ни одного подключённого QRT USB Interface, или info или upload
без --serial находит несколько подключённых и не выбирает ни одного (сообщение
перечисляет подключённые)</translation>
    </message>
    <message>
        <source>upload --all or station: one device or more failed (each device&apos;s own code is in
the table and in the JSON result events)</source>
        <translation>upload --all или station: на одном устройстве или более ошибка (код каждого
устройства — в таблице и в событиях result JSON)</translation>
    </message>
    <message>
        <source>the driver library in use cannot list devices (list, --serial, --all, station, and
info or upload when it counts two or more devices)</source>
        <translation>используемая библиотека драйвера не может перечислить устройства (list, --serial,
--all, station, а также info или upload, когда она насчитывает два устройства или
более)</translation>
    </message>
    <message>
        <source>interrupted (SIGINT, SIGTERM or SIGHUP): the message says what the device was left
with</source>
        <translation>прервано (SIGINT, SIGTERM или SIGHUP): сообщение говорит, в каком состоянии
осталось устройство</translation>
    </message>
    <message>
        <source>usage: a bad option or command, an option the command does not take, an option
with a value given twice, a fault plan that does not parse, a trace or log file
that cannot be opened, or a production record that refuses to be written</source>
        <translation>ошибка вызова: неверный параметр или команда, параметр, который команда не принимает,
параметр со значением, заданный дважды, неразборчивый план сбоев, файл трассы или журнала,
который нельзя открыть, или база учёта, которая не принимает записи</translation>
    </message>
    <message>
        <source>the run succeeded, but standard output, the --trace file or a --log line could not
be written in full, or a unit&apos;s upload is in neither the production record nor its
spool (one kept in the spool is no failure)</source>
        <translation>работа прошла успешно, но стандартный вывод, файл --trace или строку --log не удалось
записать полностью, или загрузки устройства нет ни в базе учёта, ни в её буфере
(загрузка, сохранённая в буфере, ошибкой не считается)</translation>
    </message>
    <message>
        <source>report: the production record could not be read (no such file, no record in it,
a newer schema, a server that cannot be reached)</source>
        <translation>report: не удалось прочитать базу учёта (нет такого файла, в нём нет базы учёта,
схема более новой версии, сервер недоступен)</translation>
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
        <translation>Ресурс %1 не найден</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>«%1» — не целое число</translation>
    </message>
</context>
<context>
    <name>qrt::LoaderSession</name>
    <message>
        <source>This build carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate): nothing was sent to the device.</source>
        <translation>Эта сборка несёт демонстрационный образ, а не прошивку устройства, и работает только с имитацией устройства (--simulate): в устройство ничего не отправлено.</translation>
    </message>
    <message>
        <source>НЕТ УСТРОЙСТВА</source>
        <translation>НЕТ УСТРОЙСТВА</translation>
    </message>
    <message>
        <source>НЕТ СВЯЗИ</source>
        <translation>НЕТ СВЯЗИ</translation>
    </message>
    <message>
        <source>Ошибка CRC</source>
        <translation>Ошибка CRC</translation>
    </message>
    <message>
        <source>ЗАГРУЗКА ЗАВЕРШЕНА</source>
        <translation>ЗАГРУЗКА ЗАВЕРШЕНА</translation>
    </message>
    <message>
        <source>Нет связи</source>
        <translation>Нет связи</translation>
    </message>
    <message>
        <source>Ошибка версии</source>
        <translation>Ошибка версии</translation>
    </message>
    <message>
        <source>Error Write</source>
        <translation>Error Write</translation>
    </message>
    <message>
        <source>The firmware image carried by this program could not be loaded, so nothing was sent to the device: the program is damaged; rebuild or reinstall it.</source>
        <translation>Не удалось загрузить образ прошивки, который несёт эта программа, поэтому в устройство ничего не отправлено: программа повреждена; соберите или установите её заново.</translation>
    </message>
    <message>
        <source>The image was written and checked and the version record sent, but the device did not answer the version query after it, so it was not restarted: unplug it and plug it back in, then run info to see its version.</source>
        <translation>Образ записан и проверен, запись версии отправлена, но устройство не ответило на следующий за ней запрос версии, поэтому оно не перезапущено: отключите его и подключите снова, затем выполните info, чтобы увидеть его версию.</translation>
    </message>
    <message>
        <source>This build carries a demonstration image, not the device&apos;s firmware, so it writes only to the simulated device and nothing was sent to the device: run it with --simulate, or build the loader from a firmware release (-DQRT_RELEASE_DIR=&lt;dir&gt;) to write to a real device.</source>
        <translation>Эта сборка несёт демонстрационный образ, а не прошивку устройства, поэтому пишет только в имитацию устройства, и в устройство ничего не отправлено: запустите её с --simulate или соберите загрузчик из выпуска прошивки (-DQRT_RELEASE_DIR=&lt;каталог&gt;), чтобы записать в настоящее устройство.</translation>
    </message>
    <message>
        <source>Interrupted before anything was written: the device is as it was and was not restarted.</source>
        <translation>Прервано до начала записи: устройство осталось как было и не перезапущено.</translation>
    </message>
    <message>
        <source>Interrupted before the upload began: nothing was written to the device, which is as it was.</source>
        <translation>Прервано до начала загрузки: в устройство ничего не записано, оно осталось как было.</translation>
    </message>
    <message>
        <source>Interrupted while the version record was written: the image is written and checked, but the record may not have reached the device, which was not restarted. Unplug it, plug it back in and run the upload again.</source>
        <translation>Прервано во время записи версии: образ записан и проверен, но запись могла не дойти до устройства, и оно не перезапущено. Отключите его, подключите снова и повторите загрузку.</translation>
    </message>
    <message>
        <source>Interrupted after the upload had ended: the image and the version record are in the device and it was restarted.</source>
        <translation>Прервано после окончания загрузки: образ и запись версии в устройстве, оно перезапущено.</translation>
    </message>
    <message>
        <source>Interrupted after the version record was written: the image and the record are in the device, but it was not restarted: unplug it and plug it back in to restart it.</source>
        <translation>Прервано после записи версии: образ и запись в устройстве, но оно не перезапущено: отключите его и подключите снова, чтобы перезапустить.</translation>
    </message>
    <message>
        <source>Time out</source>
        <translation>Time out</translation>
    </message>
</context>
<context>
    <name>qrt::Outcome</name>
    <message>
        <source>unplug the device, plug it back in and try again</source>
        <translation>отключите устройство, подключите снова и повторите</translation>
    </message>
    <message>
        <source>, that your user may access the USB device (a udev rule for it) and that the ftdi_sio kernel module has not claimed it</source>
        <translation>, что вашему пользователю доступно это USB-устройство (правило udev для него) и что его не занял модуль ядра ftdi_sio</translation>
    </message>
    <message>
        <source>The %1 cannot list the attached devices, which listing, --serial, upload --all and station need: install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</source>
        <translation>Через %1 нельзя получить список подключённых устройств, а он нужен для list, --serial, upload --all и station: установите библиотеку D2XX, в которой есть FT_CreateDeviceInfoList и FT_GetDeviceInfoDetail, или используйте --driver libftdi.</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 и %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; none is attached at all.</source>
        <translation>QRT USB Interface с серийным номером «%1» не подключён; не подключено ни одного.</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; the one attached has %2 (see qrt-loader-cli list).</source>
        <translation>QRT USB Interface с серийным номером «%1» не подключён; у подключённого номер %2 (см. qrt-loader-cli list).</translation>
    </message>
    <message>
        <source>No QRT USB Interface with the serial number &quot;%1&quot; is attached; those attached have %2 (see qrt-loader-cli list).</source>
        <translation>QRT USB Interface с серийным номером «%1» не подключён; у подключённых номера %2 (см. qrt-loader-cli list).</translation>
    </message>
    <message>
        <source>%1 QRT USB Interfaces are attached (%2), so nothing was sent to any of them: choose one with --serial (see qrt-loader-cli list), or use upload --all to upload to every one.</source>
        <translation>Подключено несколько QRT USB Interface (%1: %2), поэтому ни в один ничего не отправлено: выберите один с --serial (см. qrt-loader-cli list) или используйте upload --all, чтобы загрузить в каждый.</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 мс</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 с</translation>
    </message>
    <message>
        <source>The %1 counts %2 attached devices but cannot list them, so it cannot tell whether more than one QRT USB Interface is among them, and nothing was sent: attach one device at a time, install a D2XX library that has FT_CreateDeviceInfoList and FT_GetDeviceInfoDetail, or use --driver libftdi.</source>
        <translation>Через %1 видно подключённых устройств: %2, но получить их список нельзя, поэтому неизвестно, нет ли среди них больше одного QRT USB Interface, и ничего не отправлено: подключайте по одному устройству, установите библиотеку D2XX, в которой есть FT_CreateDeviceInfoList и FT_GetDeviceInfoDetail, или используйте --driver libftdi.</translation>
    </message>
    <message>
        <source>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again, or use --driver auto to reach the device through libftdi1.</source>
        <translation>Ни одно устройство не удалось открыть, так как не загрузилась библиотека драйвера FTDI D2XX: установите %1 от FTDI туда, где система ищет библиотеки (или рядом с этой программой), и повторите, или используйте --driver auto, чтобы работать с устройством через libftdi1.</translation>
    </message>
    <message>
        <source>No device could be opened because the FTDI D2XX driver library could not be loaded: install FTDI&apos;s %1 where the system finds libraries (or beside this program) and try again.</source>
        <translation>Ни одно устройство не удалось открыть, так как не загрузилась библиотека драйвера FTDI D2XX: установите %1 от FTDI туда, где система ищет библиотеки (или рядом с этой программой), и повторите.</translation>
    </message>
    <message>
        <source>No QRT USB Interface device was opened within %1 (looking through the %2): check that it is plugged in%3%4, or give it longer with --wait SECONDS.</source>
        <translation>За %1 не открыто ни одного устройства QRT USB Interface (поиск через %2): проверьте, что оно подключено%3%4, или дайте больше времени с --wait SECONDS.</translation>
    </message>
    <message>
        <source>, that the FTDI D2XX driver library (%1) is installed</source>
        <translation>, что библиотека драйвера FTDI D2XX (%1) установлена</translation>
    </message>
    <message>
        <source>The device was opened but the greeting could not be sent to it within %1: %2.</source>
        <translation>Устройство открыто, но приветствие не удалось отправить ему за %1: %2.</translation>
    </message>
    <message>
        <source>The device was opened but did not answer the version query within %1: %2.</source>
        <translation>Устройство открыто, но не ответило на запрос версии за %1: %2.</translation>
    </message>
    <message>
        <source>The device did not answer the version query taken before rewriting its version record, so nothing was written and it was not restarted: %1.</source>
        <translation>Устройство не ответило на запрос версии перед перезаписью записи версии, поэтому ничего не записано и оно не перезапущено: %1.</translation>
    </message>
    <message>
        <source>Block %1 of %2 (device address %3) was not acknowledged by the device, so the upload stopped and the device is left in its loader with part of the image: unplug it, plug it back in and run the upload again.</source>
        <translation>Устройство не подтвердило блок %1 из %2 (адрес в устройстве %3), поэтому загрузка остановлена, а устройство осталось в загрузчике с частью образа: отключите его, подключите снова и повторите загрузку.</translation>
    </message>
    <message>
        <source>The device did not confirm the check value of the %1 bytes it was sent (it reported a different value, or none within %2), so no version was recorded and the device stays in its loader: unplug it, plug it back in and run the upload again.</source>
        <translation>Устройство не подтвердило контрольное значение переданных ему данных (%1 Б): оно сообщило другое значение или не ответило за %2, поэтому версия не записана и устройство остаётся в загрузчике: отключите его, подключите снова и повторите загрузку.</translation>
    </message>
    <message>
        <source>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent. The device was restarted: run the upload again to write the record.</source>
        <translation>Образ записан и проверен, но после записи версии устройство сообщает версию %1, а не загружаемую %2, значит, запись дошла до него не такой, какой была отправлена. Устройство перезапущено: повторите загрузку, чтобы записать версию.</translation>
    </message>
    <message>
        <source>The image was written and checked, but after the version record the device reports version %1, not the carried %2, so the record did not reach it as sent, and the restart request could not be sent: unplug it, plug it back in and run the upload again.</source>
        <translation>Образ записан и проверен, но после записи версии устройство сообщает версию %1, а не загружаемую %2, значит, запись дошла до него не такой, какой была отправлена, а запрос перезапуска отправить не удалось: отключите его, подключите снова и повторите загрузку.</translation>
    </message>
    <message>
        <source>The image was written and checked and the device reports the carried version %1, but the restart request could not be sent to it: unplug it and plug it back in to restart it.</source>
        <translation>Образ записан и проверен, устройство сообщает загружаемую версию %1, но запрос перезапуска отправить ему не удалось: отключите его и подключите снова, чтобы перезапустить.</translation>
    </message>
    <message>
        <source>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2; the restart request was sent: unplug it, plug it back in and run info to see its version.</source>
        <translation>Устройство не подтвердило за %2 свою запись версии, перезаписанную с версией, которую оно сообщило (%1); запрос перезапуска отправлен: отключите его, подключите снова и выполните info, чтобы увидеть его версию.</translation>
    </message>
    <message>
        <source>The device did not acknowledge its version record, rewritten with the version it reported (%1), within %2, and the restart request could not be sent: unplug it, plug it back in and run info to see its version.</source>
        <translation>Устройство не подтвердило за %2 свою запись версии, перезаписанную с версией, которую оно сообщило (%1), а запрос перезапуска отправить не удалось: отключите его, подключите снова и выполните info, чтобы увидеть его версию.</translation>
    </message>
    <message>
        <source>The device&apos;s version record was rewritten with the version it reported (%1), but the restart request could not be sent to it: unplug it and plug it back in to restart it.</source>
        <translation>Запись версии устройства перезаписана с версией, которую оно сообщило (%1), но запрос перезапуска отправить ему не удалось: отключите его и подключите снова, чтобы перезапустить.</translation>
    </message>
    <message>
        <source>The %1 flow ended in the state %2, which this program does not expect: try again.</source>
        <translation>Команда %1 завершилась в состоянии %2, которого эта программа не ожидает: попробуйте ещё раз.</translation>
    </message>
    <message>
        <source>The upload succeeded, but %1, so the record of the run there is incomplete; the device is as the upload left it.</source>
        <translation>Загрузка прошла успешно, но %1, поэтому запись об этом запуске там неполна; устройство осталось таким, каким его оставила загрузка.</translation>
    </message>
    <message>
        <source>Info succeeded, but %1, so the record of the run there is incomplete; the device is as info left it.</source>
        <translation>Команда info выполнена успешно, но %1, поэтому запись об этом запуске там неполна; устройство осталось таким, каким его оставила info.</translation>
    </message>
    <message>
        <source>Interrupted during the upload: the device is left in its loader with part of the image (%1 of %2 blocks acknowledged) and no version record. Run the upload again to finish it.</source>
        <translation>Прервано во время загрузки: устройство осталось в загрузчике с частью образа (подтверждено блоков: %1 из %2) и без записи версии. Повторите загрузку, чтобы завершить её.</translation>
    </message>
    <message>
        <source>Interrupted while the device checked the image: all %1 blocks were written, but the device is left in its loader with no version record. Run the upload again to finish it.</source>
        <translation>Прервано, пока устройство проверяло образ: все блоки записаны (%1), но устройство осталось в загрузчике без записи версии. Повторите загрузку, чтобы завершить её.</translation>
    </message>
    <message>
        <source>Interrupted while the device&apos;s version record was rewritten with the version it reported (%1): the record may not be complete, and the device was not restarted. Unplug it, plug it back in and run info again.</source>
        <translation>Прервано во время перезаписи записи версии устройства с версией, которую оно сообщило (%1): запись может быть неполной, устройство не перезапущено. Отключите его, подключите снова и выполните info ещё раз.</translation>
    </message>
    <message>
        <source>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1); it was restarted and is as it was.</source>
        <translation>Прервано после перезаписи записи версии устройства с версией, которую оно сообщило (%1); оно перезапущено и осталось как было.</translation>
    </message>
    <message>
        <source>Interrupted after the device&apos;s version record was rewritten with the version it reported (%1), before it was restarted: unplug it and plug it back in to restart it.</source>
        <translation>Прервано после перезаписи записи версии устройства с версией, которую оно сообщило (%1), до его перезапуска: отключите его и подключите снова, чтобы перезапустить.</translation>
    </message>
    <message>
        <source>Interrupted as the %1 ended, which had succeeded.</source>
        <translation>Прервано в конце команды %1, которая прошла успешно.</translation>
    </message>
    <message>
        <source>Interrupted as the %1 ended: %2</source>
        <translation>Прервано в конце команды %1: %2</translation>
    </message>
</context>
<context>
    <name>qrt::ProgramOptions</name>
    <message>
        <source>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see below).</source>
        <translation>Работать со встроенной имитацией устройства вместо настоящего. --simulate=PLAN задаёт ей план неисправностей, например --simulate=noreply-block:100 (см. ниже).</translation>
    </message>
    <message>
        <source>Write every frame sent and received to FILE, one line each.</source>
        <translation>Записывать каждый отправленный и принятый кадр в FILE, по строке на кадр.</translation>
    </message>
    <message>
        <source>How to reach a real device: d2xx (FTDI&apos;s D2XX library), libftdi (the open libftdi1 driver) or auto (the D2XX library when it loads, otherwise libftdi1; the default).</source>
        <translation>Как работать с настоящим устройством: d2xx (библиотека D2XX от FTDI), libftdi (открытый драйвер libftdi1) или auto (библиотека D2XX, если она загружается, иначе libftdi1; по умолчанию).</translation>
    </message>
    <message>
        <source>The FTDI chip&apos;s latency timer in milliseconds, set after each open: %1 to %2, or 0 to leave the chip&apos;s own value (16 ms on a freshly plugged chip). A short reply waits in the chip until the timer runs out; default %3.</source>
        <translation>Таймер задержки микросхемы FTDI в миллисекундах, задаётся после каждого открытия: от %1 до %2 или 0, чтобы оставить значение микросхемы (16 мс у только что подключённой). Короткий ответ ждёт в микросхеме, пока таймер не истечёт; по умолчанию %3.</translation>
    </message>
    <message>
        <source>Open the QRT USB Interface with this USB serial number, not the first one found: as qrt-loader-cli list shows it, or as printed on the device&apos;s label.</source>
        <translation>Открыть QRT USB Interface с этим серийным номером USB, а не первый найденный: как его показывает qrt-loader-cli list или как он напечатан на этикетке устройства.</translation>
    </message>
    <message>
        <source>Open the QRT USB Interface with this USB serial number, as the list command shows it, not the first one found.</source>
        <translation>Открыть QRT USB Interface с этим серийным номером USB (как его показывает команда list), а не первый найденный.</translation>
    </message>
    <message>
        <source>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as qrt-loader-cli list shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</source>
        <translation>Одно из нескольких имитируемых устройств: его серийный номер и после = его собственный план неисправностей: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Задаётся по разу на устройство; подразумевает --simulate, план которого получают устройства без своего. Серийный номер может содержать любой байт в записи qrt-loader-cli list (\xNN, обратная косая черта как \\), пробел или = как \x20 или \x3d; &quot;&quot; — пустой номер.</translation>
    </message>
    <message>
        <source>One of several simulated devices, with its serial number and, after =, its own fault plan: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Give it once per device; it implies --simulate, whose plan the devices without one take. The serial number may hold any byte, written as the list command shows it (\xNN, a backslash as \\), a space or = as \x20 or \x3d; &quot;&quot; is an empty one.</source>
        <translation>Одно из нескольких имитируемых устройств: его серийный номер и после = его собственный план неисправностей: --simulate-device QRT00001 --simulate-device QRT00002=noreply-block:10. Задаётся по разу на устройство; подразумевает --simulate, план которого получают устройства без своего. Серийный номер может содержать любой байт в записи команды list (\xNN, обратная косая черта как \\), пробел или = как \x20 или \x3d; &quot;&quot; — пустой номер.</translation>
    </message>
    <message>
        <source>Say on standard error which driver is used and when the device is opened and closed; given twice (-vv), also every time-out and every new attempt to open the device.</source>
        <translation>Сообщать в стандартный поток ошибок, какой драйвер используется и когда устройство открывается и закрывается; если задан дважды (-vv), также каждое истечение времени ожидания и каждую новую попытку открыть устройство.</translation>
    </message>
    <message>
        <source>--%1 is given more than once: give it once.</source>
        <translation>--%1 задан больше одного раза: задайте его один раз.</translation>
    </message>
    <message>
        <source>--lang takes a language such as en, ru or C, not &quot;%1&quot;.</source>
        <translation>--lang принимает язык, например en, ru или C, а не «%1».</translation>
    </message>
    <message>
        <source>--serial needs a serial number; an empty one names no device.</source>
        <translation>--serial требует серийный номер; пустой не называет ни одного устройства.</translation>
    </message>
    <message>
        <source>--serial %1 holds a NUL byte (\x00): the drivers take a serial number only up to its first NUL, so it would name another device.</source>
        <translation>--serial %1 содержит байт NUL (\x00): драйверы берут серийный номер только до первого NUL, поэтому он назвал бы другое устройство.</translation>
    </message>
    <message>
        <source>--simulate-device %1: %2.</source>
        <translation>--simulate-device %1: %2.</translation>
    </message>
    <message>
        <source>--simulate-device %1: two simulated devices have that serial number.</source>
        <translation>--simulate-device %1: этот серийный номер у двух имитируемых устройств.</translation>
    </message>
    <message>
        <source>--trace needs the name of a file; an empty name is none.</source>
        <translation>--trace требует имя файла; пустое имя не подходит.</translation>
    </message>
    <message>
        <source>Unknown driver &quot;%1&quot;: use d2xx, libftdi or auto.</source>
        <translation>Неизвестный драйвер «%1»: используйте d2xx, libftdi или auto.</translation>
    </message>
    <message>
        <source>--latency-timer takes 0 or a number of milliseconds from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--latency-timer принимает 0 или число миллисекунд от %1 до %2, а не «%3».</translation>
    </message>
    <message>
        <source>Driver in use for a real device: none; this demonstration build works only with the simulated device (--simulate).</source>
        <translation>Драйвер для настоящего устройства: нет; эта демонстрационная сборка работает только с имитацией устройства (--simulate).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: FTDI&apos;s D2XX library (%1).</source>
        <translation>Драйвер для настоящего устройства: библиотека D2XX от FTDI (%1).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: none; this build has no libftdi1 driver (use --driver d2xx or auto).</source>
        <translation>Драйвер для настоящего устройства: нет; в этой сборке нет драйвера libftdi1 (используйте --driver d2xx или auto).</translation>
    </message>
    <message>
        <source>Driver in use for a real device: the libftdi1 driver.</source>
        <translation>Драйвер для настоящего устройства: драйвер libftdi1.</translation>
    </message>
    <message>
        <source>(no image in this build)</source>
        <translation>(в этой сборке нет образа)</translation>
    </message>
    <message>
        <source>(%1 bytes, %2 blocks, SHA-256 %3)</source>
        <translation>(%1 Б, блоков: %2, SHA-256 %3)</translation>
    </message>
    <message>
        <source>%1 %2 %3, carrying demonstration image %4 %5, not firmware: it works only with the simulated device (--simulate)</source>
        <translation>%1 %2 %3, несёт демонстрационный образ %4 %5, а не прошивку: работает только с имитацией устройства (--simulate)</translation>
    </message>
    <message>
        <source>%1 %2, carrying firmware %3 %4</source>
        <translation>%1 %2, несёт прошивку %3 %4</translation>
    </message>
    <message>
        <source>This is a demonstration build: it carries a demonstration image, not the device&apos;s firmware, and works only with the simulated device (--simulate). It sends nothing to a device reached through a driver.</source>
        <translation>Это демонстрационная сборка: она несёт демонстрационный образ, а не прошивку устройства, и работает только с имитацией устройства (--simulate). В устройство, доступное через драйвер, она ничего не отправляет.</translation>
    </message>
    <message>
        <source>(demo)</source>
        <translation>(demo)</translation>
    </message>
    <message>
        <source>The language of the texts, instead of the system&apos;s: en for English, ru for Russian, C for the texts as written (Russian in the window, English on the command line); another language keeps them as written. Output for scripts (--json, the trace, the log) is never translated.</source>
        <translation>Язык текстов вместо системного: en — английский, ru — русский, C — тексты как написаны (в окне — русские, в командной строке — английские); при другом языке тексты остаются как написаны. Вывод для сценариев (--json, трассировка, журнал) не переводится никогда.</translation>
    </message>
    <message>
        <source>Talk to the built-in simulated device instead of a real one. --simulate=PLAN gives it a fault plan, e.g. --simulate=noreply-block:100 (see qrt-loader-cli help simulate).</source>
        <translation>Работать со встроенной имитацией устройства вместо настоящего. --simulate=PLAN задаёт ей план неисправностей, например --simulate=noreply-block:100 (см. qrt-loader-cli help simulate).</translation>
    </message>
    <message>
        <source>--driver is for real devices: the simulated ones of --simulate and --simulate-device need no driver.</source>
        <translation>--driver нужен для настоящих устройств: имитируемым устройствам --simulate и --simulate-device драйвер не нужен.</translation>
    </message>
</context>
<context>
    <name>qrt::Record</name>
    <message>
        <source>The spool&apos;s file %1 is not an upload this program can read: it is left there.</source>
        <translation>Файл буфера %1 — не загрузка, которую может прочитать эта программа: он оставлен на месте.</translation>
    </message>
    <message>
        <source>%1 The upload of %2 is kept in the spool %3 and written to the record when it can be.</source>
        <translation>%1 Загрузка %2 сохранена в буфере %3 и будет записана в базу учёта, как только это станет возможно.</translation>
    </message>
    <message>
        <source>The upload of %1 could not be kept: %2 %3</source>
        <translation>Загрузку %1 не удалось сохранить: %2 %3</translation>
    </message>
    <message>
        <source>Neither the record nor its spool can keep a result now: %1 %2</source>
        <translation>Ни база учёта, ни её буфер сейчас не могут сохранить результат: %1 %2</translation>
    </message>
    <message>
        <source>%1 holds no production record.</source>
        <translation>В %1 нет производственной базы учёта.</translation>
    </message>
    <message>
        <source>The record %1 could not be read: %2</source>
        <translation>Базу учёта %1 не удалось прочитать: %2</translation>
    </message>
    <message>
        <source>The spool folder %1 cannot be made, so results cannot be kept there.</source>
        <translation>Папку буфера %1 нельзя создать, поэтому результаты там сохранить нельзя.</translation>
    </message>
    <message>
        <source>The spool %1 could not keep the upload of %2: %3</source>
        <translation>Буфер %1 не смог сохранить загрузку %2: %3</translation>
    </message>
    <message>
        <source>The spool&apos;s file %1 is in the record now but could not be removed: %2</source>
        <translation>Файл буфера %1 уже в базе учёта, но удалить его не удалось: %2</translation>
    </message>
    <message>
        <source>The spool %1 cannot keep results: %2</source>
        <translation>Буфер %1 не может сохранять результаты: %2</translation>
    </message>
    <message>
        <source>No record was asked for.</source>
        <translation>База учёта не задана.</translation>
    </message>
    <message>
        <source>Qt&apos;s PostgreSQL driver (QPSQL) is not installed, so the record %1 cannot be reached (on Debian it is the package libqt6sql6-psql; the Windows build records into SQLite files only).</source>
        <translation>Драйвер PostgreSQL для Qt (QPSQL) не установлен, поэтому база учёта %1 недоступна (в Debian это пакет libqt6sql6-psql; сборка для Windows ведёт учёт только в файлах SQLite).</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver (QSQLITE) is not installed, so the record %1 cannot be opened (on Debian it is the package libqt6sql6-sqlite).</source>
        <translation>Драйвер SQLite для Qt (QSQLITE) не установлен, поэтому базу учёта %1 нельзя открыть (в Debian это пакет libqt6sql6-sqlite).</translation>
    </message>
    <message>
        <source>There is no record at %1.</source>
        <translation>По адресу %1 нет базы учёта.</translation>
    </message>
    <message>
        <source>The record %1 cannot be reached: %2</source>
        <translation>База учёта %1 недоступна: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot be opened: %2</source>
        <translation>Базу учёта %1 нельзя открыть: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot be used now: %2</source>
        <translation>Базу учёта %1 сейчас нельзя использовать: %2</translation>
    </message>
    <message>
        <source>The file %1 is not a record this program can use: %2</source>
        <translation>Файл %1 — не база учёта, которую может использовать эта программа: %2</translation>
    </message>
    <message>
        <source>The record %1 was made by a newer program (its schema is version %2; this program knows up to version %3): nothing is written to it. Use a newer qrt-loader, or another record.</source>
        <translation>База учёта %1 создана более новой программой (версия её схемы %2; эта программа знает версии до %3): в неё ничего не записывается. Используйте более новый qrt-loader или другую базу учёта.</translation>
    </message>
    <message>
        <source>The record %1 cannot be read now: %2</source>
        <translation>Базу учёта %1 сейчас нельзя прочитать: %2</translation>
    </message>
    <message>
        <source>%1 holds tables that are not a production record of this program&apos;s (no schema version): nothing is written to it.</source>
        <translation>В %1 есть таблицы, которые не являются производственной базой учёта этой программы (нет версии схемы): туда ничего не записывается.</translation>
    </message>
    <message>
        <source>The record %1 has no valid schema version: nothing is written to it.</source>
        <translation>У базы учёта %1 нет допустимой версии схемы: в неё ничего не записывается.</translation>
    </message>
    <message>
        <source>The record %1 cannot be made ready: %2</source>
        <translation>Базу учёта %1 нельзя подготовить: %2</translation>
    </message>
    <message>
        <source>The record %1 cannot use write-ahead logging (journal mode %2), which several writers and readers need.</source>
        <translation>База учёта %1 не может использовать журнал упреждающей записи (режим журнала %2), который нужен при нескольких писателях и читателях.</translation>
    </message>
    <message>
        <source>The record %1 did not take the upload of %2: %3</source>
        <translation>База учёта %1 не приняла загрузку %2: %3</translation>
    </message>
    <message>
        <source>The record %1 does not answer: %2</source>
        <translation>База учёта %1 не отвечает: %2</translation>
    </message>
</context>
<context>
    <name>qrt::RecordTarget</name>
    <message>
        <source>The record&apos;s address carries a password (user:password@): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</source>
        <translation>В адресе базы учёта есть пароль (user:password@): пароль никогда не задаётся в командной строке. Поместите его в файл паролей PostgreSQL (~/.pgpass или файл, названный в PGPASSFILE) или в файл служб и задайте адрес без него.</translation>
    </message>
    <message>
        <source>The record&apos;s address is not a PostgreSQL URI libpq takes: %1 is malformed.</source>
        <translation>Адрес базы учёта — не URI PostgreSQL, который принимает libpq: %1 записан неверно.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a malformed %-escape (or an encoded zero byte) in its %1 part.</source>
        <translation>В адресе базы учёта неверная %-последовательность (или закодированный нулевой байт) в части «%1».</translation>
    </message>
    <message>
        <source>The record&apos;s address has a %1 that is not valid UTF-8.</source>
        <translation>В адресе базы учёта %1 не в кодировке UTF-8.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a &apos;;&apos; in its %1 value, which Qt&apos;s PostgreSQL driver cannot pass on.</source>
        <translation>В адресе базы учёта в значении %1 есть «;», который драйвер PostgreSQL для Qt не может передать.</translation>
    </message>
    <message>
        <source>The record&apos;s address gives %1 twice.</source>
        <translation>В адресе базы учёта %1 задан дважды.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a port that is not a number.</source>
        <translation>В адресе базы учёта порт — не число.</translation>
    </message>
    <message>
        <source>The record&apos;s address has a parameter without keyword=value.</source>
        <translation>В адресе базы учёта есть параметр не в виде ключ=значение.</translation>
    </message>
    <message>
        <source>The record&apos;s address carries a password (%1=): a password is never given on the command line. Put it in the PostgreSQL password file (~/.pgpass, or the file PGPASSFILE names) or in a service file, and give the address without it.</source>
        <translation>В адресе базы учёта есть пароль (%1=): пароль никогда не задаётся в командной строке. Поместите его в файл паролей PostgreSQL (~/.pgpass или файл, названный в PGPASSFILE) или в файл служб и задайте адрес без него.</translation>
    </message>
    <message>
        <source>The record&apos;s address has ssl= with a value other than true.</source>
        <translation>В адресе базы учёта у ssl= значение, отличное от true.</translation>
    </message>
    <message>
        <source>The record&apos;s address has the parameter %1, which is not one of libpq&apos;s connection keywords.</source>
        <translation>В адресе базы учёта есть параметр %1, которого нет среди ключевых слов подключения libpq.</translation>
    </message>
    <message>
        <source>the host part</source>
        <translation>узел</translation>
    </message>
    <message>
        <source>a parameter&apos;s keyword</source>
        <translation>ключ параметра</translation>
    </message>
    <message>
        <source>The record&apos;s target is empty: give an SQLite file, a postgresql:// address or none.</source>
        <translation>База учёта не указана: задайте файл SQLite, адрес postgresql:// или none.</translation>
    </message>
    <message>
        <source>The record&apos;s target %1 names a kind of database this program does not record into: give an SQLite file or a postgresql:// address.</source>
        <translation>%1 называет базу данных того вида, в который эта программа не ведёт учёт: задайте файл SQLite или адрес postgresql://.</translation>
    </message>
    <message>
        <source>The record&apos;s file name %1 is not valid UTF-8, which Qt&apos;s SQLite driver needs.</source>
        <translation>Имя файла базы учёта %1 не в кодировке UTF-8, которая нужна драйверу SQLite для Qt.</translation>
    </message>
    <message>
        <source>The folder %1 for the station&apos;s record cannot be made.</source>
        <translation>Папку %1 для базы учёта станции нельзя создать.</translation>
    </message>
</context>
<context>
    <name>qrt::StationPolicy</name>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number cannot be read. %2</source>
        <translation>QRT USB Interface в %1 не тронут: его серийный номер нельзя прочитать. %2</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number cannot be read.</source>
        <translation>QRT USB Interface в %1 не тронут: его серийный номер нельзя прочитать.</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: its serial number %2 holds a NUL byte, and no driver opens a device by such a serial number.</source>
        <translation>QRT USB Interface в %1 не тронут: его серийный номер %2 содержит байт NUL, а ни один драйвер не открывает устройство по такому серийному номеру.</translation>
    </message>
    <message>
        <source>The QRT USB Interface at %1 is left alone: another attached device has its serial number %2, so the two cannot be told apart; flash them one at a time.</source>
        <translation>QRT USB Interface в %1 не тронут: у другого подключённого устройства тот же серийный номер %2, поэтому их нельзя различить; прошивайте их по одному.</translation>
    </message>
</context>
<context>
    <name>qrt::StationTile</name>
    <message>
        <source>ОЖИДАНИЕ</source>
        <translation>ОЖИДАНИЕ</translation>
    </message>
    <message>
        <source>ЗАПИСЬ</source>
        <translation>ЗАПИСЬ</translation>
    </message>
    <message>
        <source>ПРОВЕРКА</source>
        <translation>ПРОВЕРКА</translation>
    </message>
    <message>
        <source>ГОТОВО</source>
        <translation>ГОТОВО</translation>
    </message>
    <message>
        <source>ОШИБКА</source>
        <translation>ОШИБКА</translation>
    </message>
    <message>
        <source>ПРЕРВАНО</source>
        <translation>ПРЕРВАНО</translation>
    </message>
    <message>
        <source>НЕ ТРОГАЕМ</source>
        <translation>НЕ ТРОГАЕМ</translation>
    </message>
    <message>
        <source>Ход загрузки %1</source>
        <translation>Ход загрузки %1</translation>
    </message>
    <message>
        <source>Загрузка завершена: в устройстве версия %1.</source>
        <translation>Загрузка завершена: в устройстве версия %1.</translation>
    </message>
    <message>
        <source>Время: %1</source>
        <translation>Время: %1</translation>
    </message>
    <message>
        <source>Отключите устройство.</source>
        <translation>Отключите устройство.</translation>
    </message>
    <message>
        <source>Подключено: %1</source>
        <translation>Подключено: %1</translation>
    </message>
    <message>
        <source>Версия: %1 → %2</source>
        <translation>Версия: %1 → %2</translation>
    </message>
    <message>
        <source>Устройство %1: %2</source>
        <translation>Устройство %1: %2</translation>
    </message>
    <message>
        <source>Результат ждёт в буфере, пока база учёта не сможет его принять. %1</source>
        <translation>Результат ждёт в буфере, пока база учёта не сможет его принять. %1</translation>
    </message>
    <message>
        <source>Результат не записан ни в базу учёта, ни в буфер. %1</source>
        <translation>Результат не записан ни в базу учёта, ни в буфер. %1</translation>
    </message>
</context>
<context>
    <name>qrt::StationWindow</name>
    <message>
        <source>Загружаемая версия: %1</source>
        <translation>Загружаемая версия: %1</translation>
    </message>
    <message>
        <source>SHA-256 образа: %1</source>
        <translation>SHA-256 образа: %1</translation>
    </message>
    <message>
        <source>Драйвер: %1</source>
        <translation>Драйвер: %1</translation>
    </message>
    <message>
        <source>Остановить после этих</source>
        <translation>Остановить после этих</translation>
    </message>
    <message>
        <source>Состояние станции</source>
        <translation>Состояние станции</translation>
    </message>
    <message>
        <source>Итоги</source>
        <translation>Итоги</translation>
    </message>
    <message>
        <source>Ожидание устройств: подключите QRT USB Interface, и он будет прошит.</source>
        <translation>Ожидание устройств: подключите QRT USB Interface, и он будет прошит.</translation>
    </message>
    <message>
        <source>Запись ведётся в: %1</source>
        <translation>Запись ведётся в: %1</translation>
    </message>
    <message>
        <source>Прервать загрузки</source>
        <translation>Прервать загрузки</translation>
    </message>
    <message>
        <source>Остановка: идущие загрузки завершаются, новые не начинаются. Повторный запрос прервёт их.</source>
        <translation>Остановка: идущие загрузки завершаются, новые не начинаются. Повторный запрос прервёт их.</translation>
    </message>
    <message>
        <source>Загрузки прерваны: каждая плитка говорит, с чем осталось устройство.</source>
        <translation>Загрузки прерваны: каждая плитка говорит, с чем осталось устройство.</translation>
    </message>
    <message>
        <source>Станция остановлена: новые устройства не прошиваются.</source>
        <translation>Станция остановлена: новые устройства не прошиваются.</translation>
    </message>
    <message>
        <source>Идут загрузки: %1. Закрыть окно, когда они завершатся? Новые загрузки не начнутся; повторный запрос на закрытие прервёт их.</source>
        <translation>Идут загрузки: %1. Закрыть окно, когда они завершатся? Новые загрузки не начнутся; повторный запрос на закрытие прервёт их.</translation>
    </message>
    <message>
        <source>Закрыть после завершения</source>
        <translation>Закрыть после завершения</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Готово: %1    Ошибки: %2    Идёт запись: %3</source>
        <translation>Готово: %1    Ошибки: %2    Идёт запись: %3</translation>
    </message>
    <message>
        <source>QRT USB Interface loader — станция</source>
        <translation>QRT USB Interface loader — станция</translation>
    </message>
    <message>
        <source>Новые устройства не прошиваются: результат некуда сохранить. %1 Устройство будет прошито, как только это станет возможно.</source>
        <translation>Новые устройства не прошиваются: результат некуда сохранить. %1 Устройство будет прошито, как только это станет возможно.</translation>
    </message>
</context>
<context>
    <name>qrt::TForm1</name>
    <message>
        <source>Ход загрузки</source>
        <translation>Ход загрузки</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>QRT USB Interface loader</source>
        <translation>QRT USB Interface loader</translation>
    </message>
    <message>
        <source>— имитация устройства</source>
        <translation>— имитация устройства</translation>
    </message>
</context>
<context>
    <name>qrt::TraceWriter</name>
    <message>
        <source>it is a FIFO that nobody reads</source>
        <translation>это FIFO, которое никто не читает</translation>
    </message>
    <message>
        <source>The trace file &quot;%1&quot; cannot be written: %2.</source>
        <translation>Файл трассировки «%1» нельзя записать: %2.</translation>
    </message>
</context>
<context>
    <name>qrt::UnitRecord</name>
    <message>
        <source>Each unit&apos;s upload is recorded in %1 (--db TARGET records elsewhere, --db none not at all).</source>
        <translation>Загрузка каждого устройства записывается в %1 (--db TARGET — в другое место, --db none — никуда).</translation>
    </message>
    <message>
        <source>Each unit&apos;s upload is recorded in %1.</source>
        <translation>Загрузка каждого устройства записывается в %1.</translation>
    </message>
    <message>
        <source>%1 Results are kept in the spool %2 until the record can take them.</source>
        <translation>%1 Результаты хранятся в буфере %2, пока база учёта не сможет их принять.</translation>
    </message>
    <message>
        <source>%1 upload that waited in the spool is in the record now.</source>
        <translation>Загрузок, ждавших в буфере и теперь записанных в базу учёта: %1.</translation>
    </message>
    <message>
        <source>%1 uploads that waited in the spool are in the record now.</source>
        <translation>Загрузок, ждавших в буфере и теперь записанных в базу учёта: %1.</translation>
    </message>
    <message>
        <source>The uploads of %1 wait in the spool %2: they are written to the record %3 as soon as a run that records there can reach it.</source>
        <translation>Загрузки %1 ждут в буфере %2: они будут записаны в базу учёта %3, как только запуск, ведущий туда запись, сможет до неё достучаться.</translation>
    </message>
    <message>
        <source>The record %1 lacks the uploads of %2, and the spool could not keep them either, so they are lost to the record: %3</source>
        <translation>В базе учёта %1 нет загрузок %2, и буфер тоже не смог их сохранить, поэтому для базы учёта они потеряны: %3</translation>
    </message>
    <message>
        <source>the record %1 and its spool could not keep this upload (%2)</source>
        <translation>ни база учёта %1, ни её буфер не смогли сохранить эту загрузку (%2)</translation>
    </message>
</context>
<context>
    <name>qrt::UploadLog</name>
    <message>
        <source>The log file &quot;%1&quot; could not take the line of this upload (%2).</source>
        <translation>В файл журнала «%1» не удалось записать строку этой загрузки (%2).</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; could not take the line of %2 (%3).</source>
        <translation>В файл журнала «%1» не удалось записать строку %2 (%3).</translation>
    </message>
    <message>
        <source>the log file &quot;%1&quot; could not take the line of this upload (%2)</source>
        <translation>в файл журнала «%1» не удалось записать строку этой загрузки (%2)</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; cannot be opened for appending (%2), so no device was touched.</source>
        <translation>Файл журнала «%1» нельзя открыть для дописывания (%2), поэтому ни одно устройство не тронуто.</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; cannot be written on this system.</source>
        <translation>Файл журнала «%1» нельзя записывать в этой системе.</translation>
    </message>
    <message>
        <source>%1; the part written could not be cut off again: %2</source>
        <translation>%1; записанную часть не удалось отрезать: %2</translation>
    </message>
    <message>
        <source>it could not be synced to the disk: %1</source>
        <translation>не удалось сбросить её на диск: %1</translation>
    </message>
</context>
<context>
    <name>qrt::WindowMain</name>
    <message>
        <source>QRT USB Interface loader: writes the carried firmware into a QRT USB Interface device.
Without options it looks for the real device through FTDI&apos;s D2XX library when that library loads, otherwise through the libftdi1 driver; --driver chooses one.
Qt&apos;s own options (-platform, -style, ...) are taken as well.</source>
        <translation>Загрузчик QRT USB Interface: записывает загружаемую прошивку в устройство QRT USB Interface.
Без параметров ищет настоящее устройство через библиотеку D2XX от FTDI, если она загружается, иначе через драйвер libftdi1; --driver выбирает один из них.
Принимаются и собственные параметры Qt (-platform, -style, ...).</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Показать эту справку.</translation>
    </message>
    <message>
        <source>Show the program and firmware versions.</source>
        <translation>Показать версии программы и прошивки.</translation>
    </message>
    <message>
        <source>qrt-loader takes no arguments; see --help.</source>
        <translation>qrt-loader не принимает аргументов; см. --help.</translation>
    </message>
    <message>
        <source>the window cannot be opened: no display could be reached. Start it in a desktop session (DISPLAY or WAYLAND_DISPLAY set), under a virtual display (xvfb-run -a qrt-loader), or use qrt-loader-cli, which needs no display.</source>
        <translation>окно нельзя открыть: дисплей недоступен. Запустите программу в сеансе рабочего стола (задан DISPLAY или WAYLAND_DISPLAY), на виртуальном дисплее (xvfb-run -a qrt-loader) или используйте qrt-loader-cli, которому дисплей не нужен.</translation>
    </message>
    <message>
        <source>the trace file &quot;%1&quot; could not be written in full: %2.</source>
        <translation>файл трассировки «%1» не удалось записать полностью: %2.</translation>
    </message>
    <message>
        <source>Open the station window: every attached QRT USB Interface is flashed as soon as it appears, each on a tile of its own, and then left alone until it is unplugged.</source>
        <translation>Открыть окно станции: каждое подключённое устройство QRT USB Interface прошивается, как только появляется, каждое на своей плитке, а затем не трогается, пока его не отключат.</translation>
    </message>
    <message>
        <source>--trace does not go with --station: a trace is of one device&apos;s wire; see --help.</source>
        <translation>--trace не сочетается с --station: трасса ведётся для линии одного устройства; см. --help.</translation>
    </message>
    <message>
        <source>With --station: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station records into its own file in the user&apos;s data folder.</source>
        <translation>С --station: база учёта — файл SQLite или URI postgresql:// (без пароля); none — не записывать. Без этого параметра станция записывает в собственный файл в папке данных пользователя.</translation>
    </message>
    <message>
        <source>With --station: the station&apos;s name in the production record (default: this machine&apos;s host name).</source>
        <translation>С --station: имя станции в базе учёта (по умолчанию — имя этого компьютера в сети).</translation>
    </message>
    <message>
        <source>--%1 goes only with --station: the production record is the station window&apos;s; see --help.</source>
        <translation>--%1 задаётся только вместе с --station: базу учёта ведёт окно станции; см. --help.</translation>
    </message>
    <message>
        <source>--station-name needs a name; an empty one is none.</source>
        <translation>--station-name требует имя; пустое имя не подходит.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::CommandLine</name>
    <message>
        <source>Exit codes:</source>
        <translation>Коды выхода:</translation>
    </message>
    <message>
        <source>upload (without --all)</source>
        <translation>upload (без --all)</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 или %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 does not go with %2: give it with %3.</source>
        <translation>%1 не сочетается с %2: задавайте его с %3.</translation>
    </message>
    <message>
        <source>See %1 --help.</source>
        <translation>См. %1 --help.</translation>
    </message>
    <message>
        <source>QRT USB Interface loader, command line: shows the device&apos;s versions or writes the carried firmware into it, without a display.
Without --simulate it looks for the real device through the driver that --driver chooses.</source>
        <translation>Загрузчик QRT USB Interface, командная строка: показывает версии устройства или записывает в него загружаемую прошивку, без дисплея.
Без --simulate ищет настоящее устройство через драйвер, выбранный --driver.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Показать эту справку.</translation>
    </message>
    <message>
        <source>Show the program&apos;s version and the firmware it carries.</source>
        <translation>Показать версию программы и прошивку, которую она несёт.</translation>
    </message>
    <message>
        <source>Show no progress: only the result and what went wrong.</source>
        <translation>Не показывать ход работы: только результат и то, что пошло не так.</translation>
    </message>
    <message>
        <source>How long to wait for the device to be opened before giving up (default 0.5, as the window does).</source>
        <translation>Сколько ждать открытия устройства, прежде чем отступиться (по умолчанию 0.5, как в окне).</translation>
    </message>
    <message>
        <source>Write one JSON object per line on standard output instead of human text.</source>
        <translation>Выводить в стандартный вывод по одному объекту JSON на строку вместо текста для человека.</translation>
    </message>
    <message>
        <source>upload: every attached QRT USB Interface at once, each on its own link.</source>
        <translation>upload: во все подключённые QRT USB Interface сразу, в каждый по своей связи.</translation>
    </message>
    <message>
        <source>upload, station: append one JSON line per device per upload to FILE (time, serial number, location, versions, the carried image&apos;s SHA-256, result, exit code, failed block, duration), each synced to the disk before the device is reported done.</source>
        <translation>upload, station: дописывать в FILE по строке JSON на каждую загрузку каждого устройства (время, серийный номер, место, версии, SHA-256 загружаемого образа, результат, код выхода, неподтверждённый блок, длительность); каждая строка сбрасывается на диск до того, как об устройстве сообщается, что оно готово.</translation>
    </message>
    <message>
        <source>-q asks for less output and -v for more: give one of them.</source>
        <translation>-q просит меньше вывода, а -v — больше: задайте что-то одно.</translation>
    </message>
    <message>
        <source>One command at a time; &quot;%1&quot; is one too many.</source>
        <translation>Только одна команда за раз; «%1» — лишняя.</translation>
    </message>
    <message>
        <source>--log needs the name of a file; an empty name is none.</source>
        <translation>--log требует имя файла; пустое имя не подходит.</translation>
    </message>
    <message>
        <source>--wait takes a number of seconds from 0 to %1, not &quot;%2&quot;.</source>
        <translation>--wait принимает число секунд от 0 до %1, а не «%2».</translation>
    </message>
    <message>
        <source>Connect, greet the device and print the loader&apos;s version, the version now in
the device and the version this program carries; then leave the device as it
was: rewrite its version record with the version it reported, and restart it.</source>
        <translation>Подключиться, поприветствовать устройство и вывести версию загрузчика,
текущую версию в устройстве и загружаемую версию этой программы; затем
оставить устройство как было: перезаписать запись версии сообщённой им
версией и перезапустить его.</translation>
    </message>
    <message>
        <source>Connect, greet, write the carried image in 64-byte blocks, have the device
confirm its check value, write the version record, read the versions back and
restart the device. With --all: every attached QRT USB Interface at once, each
on its own link, with a table of the results at the end.</source>
        <translation>Подключиться, поприветствовать, записать загружаемый образ блоками по 64 байта,
получить от устройства подтверждение контрольного значения, записать запись
версии, прочитать версии и перезапустить устройство. С --all: во все
подключённые QRT USB Interface сразу, в каждый по своей связи, с таблицей
результатов в конце.</translation>
    </message>
    <message>
        <source>Every attached FTDI device, one line each: serial number, description,
location, whether it is a QRT USB Interface and whether this user may open it.</source>
        <translation>Все подключённые устройства FTDI, по строке на каждое: серийный номер,
описание, место, QRT USB Interface ли это и может ли этот пользователь его
открыть.</translation>
    </message>
    <message>
        <source>A production station: waits for devices and uploads to each QRT USB Interface
as soon as it appears, prints its result and leaves that unit alone until it has
been unplugged. Runs until Ctrl+C, which lets running uploads finish (a second
Ctrl+C interrupts them), then prints the session&apos;s totals.</source>
        <translation>Производственная станция: ждёт устройства и загружает прошивку в каждый
QRT USB Interface, как только он появится, выводит результат и больше не трогает
это устройство, пока его не отключат. Работает до Ctrl+C, после которого
начатые загрузки доводятся до конца (второй Ctrl+C прерывает их), затем выводит
итоги сеанса.</translation>
    </message>
    <message>
        <source>This help; help COMMAND for one command and the options it takes,
help simulate for the simulated device&apos;s fault plans, help output
for what the program writes where.</source>
        <translation>Эта справка; help COMMAND — одна команда и её параметры, help simulate —
планы неисправностей имитации устройства, help output — что программа
выводит и куда.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Команды:</translation>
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
        <translation>Вывод:
  Версии и результат идут в стандартный вывод, ход работы и ошибки — в стандартный поток
  ошибок (перерисовываемая полоса хода, если это терминал, иначе простые строки). Каждая
  ошибка — одно предложение о том, что случилось и что попробовать, а за ним текст
  состояния окна, если он есть. С --json стандартный вывод несёт по объекту JSON на
  строку, у каждого есть поле &quot;event&quot;: versions, blocks, block (по одному на
  подтверждённый блок), status, message, warning и последним result (с &quot;exit&quot;). При
  нескольких устройствах (upload --all, station) событие каждого устройства несёт
  &quot;serial&quot;, а последняя строка — событие summary; list --json даёт по событию device на
  устройство.

Строки трассировки (--trace FILE):
  &lt;мс от начала&gt; &lt;TX|RX&gt; &lt;байты кадра в hex&gt; | &lt;полезные данные в hex&gt; | &lt;значение&gt;
</translation>
    </message>
    <message>
        <source>help takes one topic; &quot;%1&quot; is one too many.</source>
        <translation>help принимает одну тему; «%1» — лишняя.</translation>
    </message>
    <message>
        <source>Unknown help topic &quot;%1&quot;; did you mean %2?</source>
        <translation>Неизвестная тема справки «%1»; может быть, %2?</translation>
    </message>
    <message>
        <source>Unknown option %1; did you mean %2?</source>
        <translation>Неизвестный параметр %1; может быть, %2?</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;; did you mean %2?</source>
        <translation>Неизвестная команда «%1»; может быть, %2?</translation>
    </message>
    <message>
        <source>Reads the production record (--db, or the station&apos;s own file) and prints its
uploads, oldest first, chosen by --serial, --station, --result, --carried,
--since and --until: a table, --json (one object per line) or --csv. With
--summary: the uploads and units per day, station, carried version and result,
and how many failed at which block. Never writes to the record.</source>
        <translation>Читает базу учёта (--db или собственный файл станции) и выводит её загрузки,
от самых старых, отобранные по --serial, --station, --result, --carried,
--since и --until: таблицей, --json (по объекту на строку) или --csv. С
--summary: загрузки и устройства по дням, станциям, загружаемым версиям и
результатам и сколько загрузок прервалось на каком блоке. В базу не пишет.</translation>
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
        <translation>База учёта:
  upload, upload --all и station с --db TARGET записывают загрузку каждого устройства,
  и запись фиксируется до того, как о готовности устройства будет сообщено. TARGET — путь
  к файлу SQLite или URI PostgreSQL в форме libpq
  (postgresql://[user@][host][:port]/dbname[?param=value&amp;...], папка сокета Unix — как
  host=); пароль в нём не указывается никогда: его даёт файл паролей PostgreSQL
  (~/.pgpass) или файл служб. Станция записывает в собственный файл SQLite в папке
  данных пользователя, если --db не задаёт другое; --db none ничего не записывает.
  Результат, который база учёта не может принять, ждёт в буфере в папке данных
  пользователя и записывается, как только база сможет его принять.
</translation>
    </message>
    <message>
        <source>Unknown help topic &quot;%1&quot;: use info, upload, list, station, report, simulate or output.</source>
        <translation>Неизвестная тема справки «%1»: используйте info, upload, list, station, report, simulate или output.</translation>
    </message>
    <message>
        <source>info, upload, list, station, report or help (see Commands below).</source>
        <translation>info, upload, list, station, report или help (см. «Команды» ниже).</translation>
    </message>
    <message>
        <source>upload, station, report: the production record, an SQLite file or a postgresql:// URI (no password in it); none records nothing. Without it the station and the report use the station&apos;s own file in the user&apos;s data folder.</source>
        <translation>upload, station, report: база учёта — файл SQLite или URI postgresql:// (без пароля); none — не записывать. Без этого параметра станция и отчёт используют собственный файл станции в папке данных пользователя.</translation>
    </message>
    <message>
        <source>upload, station: the station&apos;s name in the production record (default: this machine&apos;s host name).</source>
        <translation>upload, station: имя станции в базе учёта (по умолчанию — имя этого компьютера в сети).</translation>
    </message>
    <message>
        <source>report: only the uploads of the station NAME.</source>
        <translation>report: только загрузки станции NAME.</translation>
    </message>
    <message>
        <source>report: only the uploads that succeeded (ok) or failed (failed).</source>
        <translation>report: только успешные (ok) или неудавшиеся (failed) загрузки.</translation>
    </message>
    <message>
        <source>report: only the uploads of the carried version VERSION (3.1).</source>
        <translation>report: только загрузки загружаемой версии VERSION (3.1).</translation>
    </message>
    <message>
        <source>report: only the uploads that ended at or after TIME (a day, 2026-12-21, or a time, 2026-12-21T08:30; UTC unless it says +HH:MM).</source>
        <translation>report: только загрузки, закончившиеся в момент TIME или позже (день, 2026-12-21, или время, 2026-12-21T08:30; UTC, если не указано +HH:MM).</translation>
    </message>
    <message>
        <source>report: only the uploads that ended before TIME (a day given is included whole).</source>
        <translation>report: только загрузки, закончившиеся до момента TIME (заданный день входит целиком).</translation>
    </message>
    <message>
        <source>report: comma-separated values (RFC 4180) with a header line, for a spreadsheet.</source>
        <translation>report: значения через запятую (RFC 4180) со строкой заголовка, для электронной таблицы.</translation>
    </message>
    <message>
        <source>report: the totals per day, station, carried version and result, and the failed blocks per station.</source>
        <translation>report: итоги по дням, станциям, загружаемым версиям и результатам и блоки с ошибкой по станциям.</translation>
    </message>
    <message>
        <source>No command given: use info, upload, list, station, report or help.</source>
        <translation>Команда не задана: используйте info, upload, list, station, report или help.</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;: use info, upload, list, station, report or help.</source>
        <translation>Неизвестная команда «%1»: используйте info, upload, list, station, report или help.</translation>
    </message>
    <message>
        <source>--station-name needs a name; an empty one is none.</source>
        <translation>--station-name требует имя; пустое имя не подходит.</translation>
    </message>
    <message>
        <source>--json and --csv are two forms of one report: give one of them.</source>
        <translation>--json и --csv — две формы одного отчёта: задайте что-то одно.</translation>
    </message>
    <message>
        <source>--result takes ok or failed, not &quot;%1&quot;.</source>
        <translation>--result принимает ok или failed, а не «%1».</translation>
    </message>
    <message>
        <source>--%1 takes a day (2026-12-21) or a time (2026-12-21T08:30), not &quot;%2&quot;.</source>
        <translation>--%1 принимает день (2026-12-21) или время (2026-12-21T08:30), а не «%2».</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Interrupts</name>
    <message>
        <source>the program did not stop by itself after the interrupt.</source>
        <translation>программа не остановилась сама после прерывания.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Many</name>
    <message>
        <source>may open</source>
        <translation>доступно</translation>
    </message>
    <message>
        <source>no access</source>
        <translation>нет доступа</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>занято</translation>
    </message>
    <message>
        <source>other</source>
        <translation>другое</translation>
    </message>
    <message>
        <source>No FTDI device is attached.</source>
        <translation>Не подключено ни одного устройства FTDI.</translation>
    </message>
    <message>
        <source>note: %1</source>
        <translation>примечание: %1</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>запуск</translation>
    </message>
    <message>
        <source>loader %1, current %2, carried %3</source>
        <translation>загрузчик %1, текущая %2, загружаемая %3</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>серийный</translation>
    </message>
    <message>
        <source>location</source>
        <translation>место</translation>
    </message>
    <message>
        <source>before</source>
        <translation>до</translation>
    </message>
    <message>
        <source>after</source>
        <translation>после</translation>
    </message>
    <message>
        <source>result</source>
        <translation>результат</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>код</translation>
    </message>
    <message>
        <source>time</source>
        <translation>время</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>успешно</translation>
    </message>
    <message>
        <source>FAILED (exit %1)</source>
        <translation>ОШИБКА (код %1)</translation>
    </message>
    <message>
        <source>The log file &quot;%1&quot; lacks the lines of %2 (%3), so the record of the run there is incomplete.</source>
        <translation>В файле журнала «%1» нет строк %2 (%3), поэтому запись об этом запуске там неполна.</translation>
    </message>
    <message>
        <source>uploading</source>
        <translation>загрузка</translation>
    </message>
    <message>
        <source>done: version %1 in %2</source>
        <translation>готово: версия %1 за %2</translation>
    </message>
    <message>
        <source>%1 (status: %2)</source>
        <translation>%1 (состояние: %2)</translation>
    </message>
    <message>
        <source>Station: waiting for devices through the %1; plug a QRT USB Interface in to flash it. Ctrl+C ends the session.</source>
        <translation>Станция: ожидание устройств через %1; подключите QRT USB Interface, чтобы прошить его. Ctrl+C завершает сеанс.</translation>
    </message>
    <message>
        <source>Station session: %1 uploads, %2 succeeded, %3 failed.</source>
        <translation>Сеанс станции: загрузок — %1, успешных — %2, с ошибкой — %3.</translation>
    </message>
    <message>
        <source>Uploading to %1 device through the %2.</source>
        <translation>Загрузка в %1 устройство через %2.</translation>
    </message>
    <message numerus="yes">
        <source>Uploading to %1 devices through the %2.</source>
        <translation>
            <numerusform>Загрузка в %1 устройство через %2.</numerusform>
            <numerusform>Загрузка в %1 устройства через %2.</numerusform>
            <numerusform>Загрузка в %1 устройств через %2.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 devices failed; the table gives each one&apos;s exit code.</source>
        <translation>Ошибка на устройствах: %1 из %2; код выхода каждого — в таблице.</translation>
    </message>
    <message>
        <source>%1 device was left alone, as the warnings above say.</source>
        <translation>%1 устройство не тронуто, как сказано в предупреждениях выше.</translation>
    </message>
    <message>
        <source>%1 devices were left alone, as the warnings above say.</source>
        <translation>Не тронуто устройств: %1, как сказано в предупреждениях выше.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Outcome</name>
    <message>
        <source>standard output could not be written in full (%1)</source>
        <translation>стандартный вывод не удалось записать полностью (%1)</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Record</name>
    <message>
        <source>%1 The upload of %2 waits in the spool until the record can take it.</source>
        <translation>%1 Загрузка %2 ждёт в буфере, пока база учёта не сможет её принять.</translation>
    </message>
    <message>
        <source>%1 The upload of %2 is not in the record.</source>
        <translation>%1 Загрузки %2 нет в базе учёта.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Report</name>
    <message>
        <source>time</source>
        <translation>время</translation>
    </message>
    <message>
        <source>station</source>
        <translation>станция</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>серийный</translation>
    </message>
    <message>
        <source>location</source>
        <translation>место</translation>
    </message>
    <message>
        <source>before</source>
        <translation>до</translation>
    </message>
    <message>
        <source>after</source>
        <translation>после</translation>
    </message>
    <message>
        <source>carried</source>
        <translation>загружаемая</translation>
    </message>
    <message>
        <source>result</source>
        <translation>результат</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>код</translation>
    </message>
    <message>
        <source>block</source>
        <translation>блок</translation>
    </message>
    <message>
        <source>time (ms)</source>
        <translation>время (мс)</translation>
    </message>
    <message>
        <source>day</source>
        <translation>день</translation>
    </message>
    <message>
        <source>uploads</source>
        <translation>загрузок</translation>
    </message>
    <message>
        <source>units</source>
        <translation>устройств</translation>
    </message>
    <message>
        <source>failed block</source>
        <translation>блок с ошибкой</translation>
    </message>
    <message>
        <source>report reads a record: --db none names none.</source>
        <translation>report читает базу учёта: --db none не называет никакой.</translation>
    </message>
</context>
<context>
    <name>qrt::cli::Reporter</name>
    <message>
        <source>status: %1</source>
        <translation>состояние: %1</translation>
    </message>
    <message>
        <source>error: %1</source>
        <translation>ошибка: %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>Looking for the QRT USB Interface for %1, using the %2.</source>
        <translation>Поиск QRT USB Interface в течение %1 через %2.</translation>
    </message>
    <message>
        <source>Loader version:  %1
Current version: %2
Carried version: %3</source>
        <translation>Версия загрузчика:  %1
Текущая версия:     %2
Загружаемая версия: %3</translation>
    </message>
    <message>
        <source>Current version now: %1 (loader %2)</source>
        <translation>Текущая версия теперь: %1 (загрузчик %2)</translation>
    </message>
    <message>
        <source>message: %1</source>
        <translation>сообщение: %1</translation>
    </message>
    <message numerus="yes">
        <source>Writing %1 blocks of %2 bytes.</source>
        <translation>
            <numerusform>Запись %1 блока по %2 Б.</numerusform>
            <numerusform>Запись %1 блоков по %2 Б.</numerusform>
            <numerusform>Запись %1 блоков по %2 Б.</numerusform>
        </translation>
    </message>
    <message>
        <source>device: %1</source>
        <translation>устройство: %1</translation>
    </message>
    <message>
        <source>The device was left at version %1 and restarted.</source>
        <translation>Устройство оставлено с версией %1 и перезапущено.</translation>
    </message>
    <message>
        <source>The device %1 was left at version %2 and restarted.</source>
        <translation>Устройство %1 оставлено с версией %2 и перезапущено.</translation>
    </message>
    <message numerus="yes">
        <source>Upload complete: %1 blocks written and checked; the device now reports version %2 and was restarted.</source>
        <translation>
            <numerusform>Загрузка завершена: %1 блок записан и проверен; устройство сообщает версию %2 и перезапущено.</numerusform>
            <numerusform>Загрузка завершена: %1 блока записаны и проверены; устройство сообщает версию %2 и перезапущено.</numerusform>
            <numerusform>Загрузка завершена: %1 блоков записано и проверено; устройство сообщает версию %2 и перезапущено.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Upload complete: %1 blocks written and checked; the device %2 now reports version %3 and was restarted.</source>
        <translation>
            <numerusform>Загрузка завершена: %1 блок записан и проверен; устройство %2 сообщает версию %3 и перезапущено.</numerusform>
            <numerusform>Загрузка завершена: %1 блока записаны и проверены; устройство %2 сообщает версию %3 и перезапущено.</numerusform>
            <numerusform>Загрузка завершена: %1 блоков записано и проверено; устройство %2 сообщает версию %3 и перезапущено.</numerusform>
        </translation>
    </message>
    <message>
        <source>Carried image:   %1 bytes, %2 blocks, SHA-256 %3</source>
        <translation>Загружаемый образ:  %1 Б, блоков: %2, SHA-256 %3</translation>
    </message>
    <message>
        <source>Carried version %1: %2 bytes, %3 blocks, SHA-256 %4.</source>
        <translation>Загружаемая версия %1: %2 Б, блоков: %3, SHA-256 %4.</translation>
    </message>
    <message>
        <source>%1 blocks/s</source>
        <translation>%1 блок/с</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>осталось %1</translation>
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
        <translation>План неисправностей имитации устройства: элементы через запятую; пустой — исправное устройство.
  absent              устройства на шине нет вовсе
  appear-after:MS     устройство появляется на шине через MS мс после запуска
  other-device        подключено также другое устройство того же семейства микросхем
                      («FT232R USB UART»)
  description:TEXT    USB-описание устройства — TEXT, а не «QRT USB Interface»; любой байт
                      как \xNN, обратная косая черта как \\, запятая как \x2c, пробел как \x20
  silence             устройство открывается и принимает запросы, но никогда не отвечает
  latency:MS          каждый ответ можно прочитать через MS мс после запроса
  pieces:N[/MS]       ответы можно прочитать по N байт за раз, с промежутком MS мс (по
                      умолчанию 1)
  junk                перед каждым кадром ответа идут мусорные байты и одиночный 0x0F
  flood               после открытия устройство непрерывно шлёт нулевые байты
  badcheck            каждый ответ на проверку несёт контрольное значение плюс один
  unplug-block:K/MS   устройство уходит с шины при приходе блока K и возвращается через MS мс
  instant-chip        USB-микросхема передаёт каждый байт сразу, без таймера задержки (без
                      этого ответ ждёт в микросхеме, пока таймер не истечёт: 16 мс после
                      каждого открытия или сколько задаёт --latency-timer)
  unplug-write:N/MS   устройство уходит с шины на N-м записанном в него кадре (приветствие —
                      запись 1), который теряется; возвращается через MS мс
  FAULT-TARGET:N      испорчен ответ на один запрос. FAULT:
                        noreply   нет ответа
                        badsum    неверная контрольная сумма кадра
                        badack    неверный код ответа (инвертирован бит 7 первого байта)
                        overlong  кадр ответа длиннее области приёма
                        dup       ответ отправлен дважды
                        late      ответ опаздывает на 1500 мс, когда команда уже сдалась
                      TARGET и N:
                        block     запись блока N, счёт от 0
                        vers      запрос версии N, счёт от 1
                        check     запрос проверки N, счёт от 1
                        record    запись версии N, счёт от 1
                        reply     ответ N любого вида, счёт от 1
Примеры: noreply-block:100   noreply-vers:2   unplug-block:10/300,latency:2   unplug-write:264/300
</translation>
    </message>
</context>
</TS>
