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
</context>
</TS>
