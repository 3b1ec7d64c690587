#!/usr/bin/python3
"""The beam and the receiver through BlueZ's OBEX service, against
python3-dbusmock's bluez5 and bluez5-obex templates on a private session bus
(dbus-daemon): a beam to bluetooth://ADDR creates an "opp" session, sends the
card's file and reports the Transfer's outcome; with no BlueZ on the bus it
fails at once; vnr-card receive --bluetooth registers an agent, takes a pushed
vCard whole and rejects what is not one.

    bluetooth_test.py VNR VNR_CARD
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbusmock

VNR = sys.argv.pop(1) if len(sys.argv) > 2 else 'vnr'
VNR_CARD = sys.argv.pop(1) if len(sys.argv) > 1 else 'vnr-card'

ADDRESS = '00:11:22:33:44:55'
OBEX = 'org.bluez.obex'
CARD = b'BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann\r\nFN:Ann Lee\r\nTEL;WORK;VOICE:555-0100\r\nEND:VCARD\r\n'

# The session and its SendFile as obexd offers them; the template knows only
# the phone book's.
CREATE_SESSION = '''
path = '/org/bluez/obex/client/session%d' % len([p for p in objects if '/client/session' in p and p.count('/') == 5])
self.AddObject(path, 'org.bluez.obex.Session1', {'Destination': args[0], 'Target': args[1].get('Target', '')}, [])
objects[path].AddMethod('org.bluez.obex.ObjectPush1', 'SendFile', 's', 'oa{sv}',
    "tpath = self.path + '/transfer0'\\n"
    "self.AddObject(tpath, 'org.bluez.obex.Transfer1', {'Status': 'queued', 'Filename': args[0]}, [])\\n"
    "ret = (dbus.ObjectPath(tpath), {'Status': dbus.String('queued', variant_level=1)})")
ret = dbus.ObjectPath(path)
'''


def wait_for(condition, what, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError('gave up waiting for ' + what)


class Bluetooth(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.bus = cls.get_dbus()
        (cls.bluez, cls.bluez_mock) = cls.spawn_server_template('bluez5', {}, stdout=subprocess.DEVNULL,
                                                                system_bus=False)
        cls.bluez_mock.AddAdapter('hci0', 'this-machine')
        cls.bluez_mock.AddDevice('hci0', ADDRESS, 'Phone')
        (cls.obex, _) = cls.spawn_server_template('bluez5-obex', {}, stdout=subprocess.DEVNULL)
        # The template's manager object, where the client and the agents are.
        cls.obex_mock = dbus.Interface(cls.bus.get_object(OBEX, '/org/bluez/obex'), dbusmock.MOCK_IFACE)
        cls.obex_mock.AddMethod('org.bluez.obex.Client1', 'CreateSession', 'sa{sv}', 'o', CREATE_SESSION)
        cls.obex_mock.AddMethod('org.bluez.obex.AgentManager1', 'RegisterAgent', 'o', '', '')
        cls.obex_mock.AddMethod('org.bluez.obex.AgentManager1', 'UnregisterAgent', 'o', '', '')

    @classmethod
    def tearDownClass(cls):
        for process in (cls.obex, cls.bluez):
            process.terminate()
            process.wait()
        super().tearDownClass()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='vnr-bluetooth-')
        self.obex_mock.ClearCalls()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def mock_of(self, path):
        return dbus.Interface(self.bus.get_object(OBEX, path), dbusmock.MOCK_IFACE)

    def device_with_card(self, name='a'):
        device = os.path.join(self.folder, name)
        card = os.path.join(self.folder, 'ann.vcf')
        with open(card, 'wb') as f:
            f.write(CARD)
        subprocess.run([VNR_CARD, '--device', device, 'import', card], check=True, stdout=subprocess.DEVNULL)
        return device

    def beam(self, device, environment=None):
        env = dict(os.environ, **(environment or {}))
        env.pop('VELNORA_BEAM_TO', None)
        program = subprocess.Popen([VNR, '--device', device, '--beam-to', 'bluetooth://' + ADDRESS, '--headless'],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        program.stdin.write(b'toolbar ID_CARD_BEAM\ndump\n')
        program.stdin.close()
        return program

    def notices(self, program):
        out = program.stdout.read()
        program.stdout.close()
        self.assertEqual(program.wait(timeout=60), 0)
        return [json.loads(line)['notice'] for line in out.decode().splitlines()]

    def sent_file(self):
        calls = wait_for(lambda: self.obex_mock.GetMethodCalls('CreateSession'), 'CreateSession')
        self.assertEqual(str(calls[0][1][0]), ADDRESS)
        self.assertEqual(str(calls[0][1][1]['Target']), 'opp')
        session = '/org/bluez/obex/client/session0'
        sends = wait_for(lambda: self.mock_of(session).GetMethodCalls('SendFile'), 'SendFile')
        return session + '/transfer0', str(sends[0][1][0])

    def unsent(self, device):
        folder = os.path.join(device, 'infrared', 'unsent')
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_a_beam_sends_the_cards_file_and_reports_the_transfers_end(self):
        for status, notice in (('complete', 'Sent'), ('error', ADDRESS + ' did not take the card')):
            with self.subTest(status=status):
                self.obex_mock.ClearCalls()
                device = self.device_with_card(status)
                program = self.beam(device)
                transfer, path = self.sent_file()
                self.assertEqual(os.path.dirname(path), os.path.join(device, 'infrared', 'unsent'))
                with open(path, 'rb') as f:
                    self.assertIn(b'\r\nFN:Ann Lee\r\n', f.read())
                self.mock_of(transfer).UpdateProperties('org.bluez.obex.Transfer1', {'Status': status})
                self.assertEqual(self.notices(program), [notice])
                self.assertEqual(self.unsent(device), [] if status == 'complete' else [os.path.basename(path)])
                # The session is given back, which takes its transfer with it.
                self.assertEqual([str(call[1][0]) for call in self.obex_mock.GetMethodCalls('RemoveSession')],
                                 ['/org/bluez/obex/client/session0'])

    def test_without_bluez_on_the_bus_the_beam_fails_at_once(self):
        (pid, address) = self.start_dbus()
        try:
            device = self.device_with_card()
            program = self.beam(device, {'DBUS_SESSION_BUS_ADDRESS': address})
            self.assertEqual(self.notices(program), ['Bluetooth is not available here'])
            self.assertEqual(len(self.unsent(device)), 1)
        finally:
            self.stop_dbus(pid)

    def agent_of(self, program):
        """The receiver's agent, found by the process that owns its connection."""
        wait_for(lambda: self.obex_mock.GetMethodCalls('RegisterAgent'), 'RegisterAgent')
        path = str(self.obex_mock.GetMethodCalls('RegisterAgent')[0][1][0])
        daemon = dbus.Interface(self.bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus'),
                                'org.freedesktop.DBus')
        for name in daemon.ListNames():
            if name.startswith(':') and daemon.GetConnectionUnixProcessID(name) == program.pid:
                return dbus.Interface(self.bus.get_object(name, path), 'org.bluez.obex.Agent1')
        raise AssertionError('no connection of the receiver')

    def incoming(self, number, name, kind, size):
        """A transfer as BlueZ offers it; a size of None is one the peer did not give."""
        session = '/org/bluez/obex/server/session%d' % number
        self.obex_mock.AddObject(session, 'org.bluez.obex.Session1', {'Destination': ADDRESS}, [])
        transfer = session + '/transfer0'
        properties = {'Name': name, 'Type': kind, 'Status': 'queued', 'Session': dbus.ObjectPath(session)}
        if size is not None:
            properties['Size'] = dbus.UInt64(size)
        self.obex_mock.AddObject(transfer, 'org.bluez.obex.Transfer1', properties, [])
        return transfer

    def test_the_receiver_takes_a_pushed_vcard_whole_and_rejects_what_is_not_one(self):
        device = os.path.join(self.folder, 'b')
        program = subprocess.Popen([VNR_CARD, '--device', device, 'receive', '--bluetooth', '--once', '--import'],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            agent = self.agent_of(program)
            for number, (name, kind, size) in enumerate((('song.mp3', 'audio/mpeg', 10),
                                                         ('huge.vcf', 'text/x-vcard', 1024 * 1024 + 1))):
                with self.assertRaises(dbus.exceptions.DBusException) as refused:
                    agent.AuthorizePush(self.incoming(number, name, kind, size))
                self.assertEqual(refused.exception.get_dbus_name(), 'org.bluez.obex.Error.Rejected')
            # A peer that gives no size is let in, but what it writes past a
            # card's worth is refused once it is complete.
            for number, size in ((2, None), (3, 0)):
                unsized = self.incoming(number, 'big%d.vcf' % number, 'text/x-vcard', size)
                staged = str(agent.AuthorizePush(unsized))
                with open(staged, 'wb') as f:
                    f.write(CARD[:-len(b'END:VCARD\r\n')] + b'NOTE:' + b'x' * (1024 * 1024) + b'\r\nEND:VCARD\r\n')
                self.mock_of(unsized).UpdateProperties('org.bluez.obex.Transfer1', {'Status': 'complete'})
                wait_for(lambda: not os.path.exists(staged), 'the refused file to go')
            # A push called off takes its staged file with it at once.
            cancelled = str(agent.AuthorizePush(self.incoming(4, 'Off.vcf', 'text/x-vcard', len(CARD))))
            with open(cancelled, 'wb') as f:
                f.write(CARD[:20])
            agent.Cancel()
            self.assertFalse(os.path.exists(cancelled), 'the cancelled push leaves nothing staged')
            transfer = self.incoming(5, 'Ann Lee.vcf', 'text/x-vcard', len(CARD))
            filename = str(agent.AuthorizePush(transfer))
            with open(filename, 'wb') as f:
                f.write(CARD[:20])
            self.assertFalse(os.path.exists(os.path.join(device, 'inbox', 'Ann Lee.vcf')))
            with open(filename, 'ab') as f:
                f.write(CARD[20:])
            self.mock_of(transfer).UpdateProperties('org.bluez.obex.Transfer1', {'Status': 'complete'})
            out, err = program.communicate(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        self.assertEqual(program.returncode, 0)
        self.assertEqual(out.decode(), 'received Ann Lee.vcf from %s (%d bytes)\nimported Ann Lee\n' % (ADDRESS, len(CARD)))
        self.assertEqual(os.listdir(os.path.join(device, 'inbox')), ['Ann Lee.vcf'])
        for number in (2, 3):
            self.assertIn('vnr-card: refused big%d.vcf from %s: not a card of at most 1 MiB\n' % (number, ADDRESS),
                          err.decode())
        with open(os.path.join(device, 'inbox', 'Ann Lee.vcf'), 'rb') as f:
            self.assertEqual(f.read(), CARD)
        self.assertFalse(os.path.exists(filename), 'the staged file is removed')
        self.assertEqual(self.obex_mock.GetMethodCalls('UnregisterAgent')[0][1][0],
                         self.obex_mock.GetMethodCalls('RegisterAgent')[0][1][0])


if __name__ == '__main__':
    unittest.main()
