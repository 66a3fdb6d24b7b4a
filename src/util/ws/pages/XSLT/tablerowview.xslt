<?xml version="1.0"?>
<!-- The view page of one row. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="$title"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$title"/></h2>
      <table id="row">
        <xsl:for-each select="$t/Body/Entry[1]/Field">
          <xsl:variable name="h" select="$t/Header/Field[@name = current()/@name]"/>
          <tr><td><xsl:call-template name="heading"><xsl:with-param name="field" select="$h"/></xsl:call-template><xsl:if test="not($h)"><xsl:value-of select="@name"/></xsl:if></td><td class="{@name}"><xsl:call-template name="value"><xsl:with-param name="value" select="string(.)"/><xsl:with-param name="field" select="$h"/></xsl:call-template></td></tr>
        </xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
