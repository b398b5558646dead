"""Signing in from the real window against vendelo-devcloud, with the tokens in a real
Secret Service: the password sign-in from the dialog shows the profile in the account
block; a restart shows it again without signing in; sign-out shows "Guest" and leaves
nothing of Vendelo's in the keyring.
Usage: account_test.py VENDELO VENDELO-DEVCLOUD"""

import subprocess
import sys

from vendelo_gui import Checks, Home, Keyring, Session, wait_until

binary, devcloud = sys.argv[1], sys.argv[2]
check = Checks()
home = Home()
keyring = cloud = session = None

text_of = "const e = document.querySelector(`[data-testid=${arguments[0]}]`); return e ? e.textContent : null;"
dialog_open = "return !!document.querySelector('#signin-password');"
# Every item the store writes carries both; either query finding one is a credential left behind.
vendelo_items = lambda: keyring.items({"service": "vendelo"}) + keyring.items({"xdg:schema": "com.quorvane.vendelo.Credential"})


def account_block(session, name):
    wait_until(lambda: session.run(text_of, "account-name") == name)
    return session.run(text_of, "account-name"), session.run(text_of, "account-status")


try:
    keyring = Keyring(home)
    cloud = subprocess.Popen([devcloud], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = cloud.stdout.readline().strip()
    cloud.stdout.close()
    home.env.update({"VENDELO_ACCOUNT_URL": url, "VENDELO_STORE_API_URL": url, "VENDELO_BUCKET_URL": url,
                     "NO_PROXY": "127.0.0.1,localhost"})

    session = Session(binary, home, ["--automation"])
    check.equal("signed out at first", account_block(session, "Guest"), ("Guest", "Sign in"))
    check.equal("keyring empty at first", vendelo_items(), [])

    session.click("[data-testid=account-block]")
    session.wait_for(dialog_open)
    session.type_into("#signin-identifier", "tester@example.com")
    session.type_into("#signin-password", "vendelo-test")
    session.click("[data-testid=signin-submit]")
    check.equal("profile after password sign-in", account_block(session, "Test User"), ("Test User", "Online"))
    check.true("the dialog closed", wait_until(lambda: not session.run(dialog_open)))
    check.equal("both tokens in the keyring", len(keyring.items({"service": "vendelo"})), 2)

    session.close()
    session = Session(binary, home, ["--automation"])
    check.equal("profile after a restart", account_block(session, "Test User"), ("Test User", "Online"))

    session.click("[data-testid=account-block] button")
    check.equal("Guest after sign-out", account_block(session, "Guest"), ("Guest", "Sign in"))
    # The page shows "Guest" once the sign-out command has answered, its tokens removed.
    check.equal("nothing of Vendelo's in the keyring", vendelo_items(), [])
finally:
    if session:
        session.close()
    if cloud:
        cloud.terminate()
        cloud.wait(timeout=30)
    if keyring:
        keyring.stop()
    home.cleanup()
sys.exit(check.exit_code())
